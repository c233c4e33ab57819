// A topic loaded, and copied raw, at an arbitrary offset of an arbitrary
// document. The first four bytes of the input are the offset.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "document/topic_loading.h"
#include "document/topic_records.h"
#include "fuzz_support.h"
#include "platform/text_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  int64_t offset;
  std::memcpy(&offset, data, 4);
  offset %= static_cast<int32_t>(size + 16);
  const char *path = WriteScratchFile(data + 4, size - 4);
  if (path == nullptr) return 0;
  TextStream *stream = StreamOpen(path, "r");
  if (stream == nullptr) return 0;
  Topic *topic = LoadTopicFile(stream, offset, "fuzz");
  if (topic != nullptr) {
    int lines = Count(&topic->lines);
    for (Chain *at = topic->hotspots.link; at != END_MARK; at = at->link) {
      Hotspot *hotspot = RecordOf<Hotspot>(at);
      if (hotspot->line < 0 || hotspot->line >= lines) std::abort();
    }
    if (topic->current_hotspot != nullptr && topic->hotspots.link != LinkOf(topic->current_hotspot)) std::abort();
    FreeTopic(topic);
  }
  std::string copy = std::string(path) + ".raw";
  int32_t end = WriteTopicFileRaw(stream, offset, copy.c_str());
  if (end != -1 && offset >= 0 && end < offset) std::abort();
  StreamClose(stream);
  return 0;
}
