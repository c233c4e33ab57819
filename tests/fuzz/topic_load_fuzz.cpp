// A topic loaded, and copied raw, at an arbitrary offset of an arbitrary
// document. The first four bytes of the input are the offset. The load must
// give what the whole-topic reference reading gives: its Lines made in the
// order the input's fifth byte picks, then its Hotspots linked; paused after
// its first Lines or not, as the sixth byte says.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "document/topic_lines.h"
#include "document/topic_loading.h"
#include "document/topic_records.h"
#include "fuzz_support.h"
#include "platform/text_stream.h"
#include "support/reference_topic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  // Four bytes, read as a signed number, so that negative offsets come too;
  // the other four bytes of a 64-bit offset would be left unset.
  int32_t raw;
  std::memcpy(&raw, data, 4);
  int64_t offset = raw % static_cast<int32_t>(size + 16);
  const char *path = WriteScratchFile(data + 4, size - 4);
  if (path == nullptr) return 0;
  TextStream *stream = StreamOpen(path, "r");
  if (stream == nullptr) return 0;
  ReferenceTopic expected = ReferenceLoad(stream, offset);
  // The sixth byte's low bit: a load that may pause after its first Lines,
  // whose first window is made before the rest is read.
  Topic *topic = LoadTopicFile(stream, offset, "fuzz", nullptr, size > 5 && (data[5] & 1) != 0);
  if (topic != nullptr && TopicLoadPaused(topic)) {
    for (LineIndex i = 0; i < 24 && i < topic->line_count; ++i)
      if (expected.lines[static_cast<size_t>(i)] != DisplayText(topic, LinkOf(&topic->line_array[i]))) std::abort();
    if (!FinishTopicLoad(topic)) std::abort();
  }
  if (topic != nullptr) {
    if (expected.read_failed || topic->line_count != static_cast<LineIndex>(expected.lines.size())) std::abort();
    if ((topic->current_hotspot != nullptr) != (expected.current >= 0)) std::abort();
    // Every seventh Line from the one the fifth byte names, then the rest.
    LineIndex count = topic->line_count;
    for (LineIndex n = 0; n < count; ++n) {
      LineIndex i = static_cast<LineIndex>((static_cast<size_t>(size > 4 ? data[4] : 0) + 7 * static_cast<size_t>(n)) %
                                           static_cast<size_t>(count));
      if (expected.lines[static_cast<size_t>(i)] != DisplayText(topic, LinkOf(&topic->line_array[i]))) std::abort();
    }
    if (!LinkAllHotspots(topic)) std::abort();
    size_t i = 0;
    for (Chain *at = topic->hotspots.link; at != END_MARK; at = at->link, ++i) {
      Hotspot *h = RecordOf<Hotspot>(at);
      if (i >= expected.spots.size() || !(expected.spots[i] == ReferenceSpot{h->line, h->column, h->text, h->target}))
        std::abort();
    }
    if (i != expected.spots.size()) std::abort();
    if (topic->current_hotspot != nullptr && topic->hotspots.link != LinkOf(topic->current_hotspot)) std::abort();
    FreeTopic(topic);
  }
  std::string copy = std::string(path) + ".raw";
  int64_t end = WriteTopicFileRaw(stream, offset, copy.c_str());
  if (end != -1 && offset >= 0 && end < offset) std::abort();
  StreamClose(stream);
  return 0;
}
