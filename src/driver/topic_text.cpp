// The text goes out through the output layer's rule for text from outside,
// as the window draws it: converted for the locale, and a document's control
// bytes shown as placeholders, so that `kovex --text` into a terminal is as
// safe as the viewer. Everything else that is said goes to standard error,
// so a pipe reads the topic and nothing but the topic.
#include "driver/topic_text.h"
#include <cstring>

#include "base/file_names.h"
#include "base/messages.h"
#include "document/document.h"
#include "document/topic_lines.h"
#include "driver/encoding_choice.h"
#include "driver/run_end.h"
#include "platform/output.h"

int WriteTopicText(const char *document_name, const char *topic_name) {
  OutToErrorStream(true);
  if (std::strlen(document_name) >= PATH_SIZE) {
    OutMessage(MSG_NAME_TOO_LONG);
    OutFlush();
    return 1;
  }
  char index_name[PATH_SIZE + 8] = "";
  DeriveFileName(index_name, sizeof index_name, ".IDX", document_name);
  OpenFailure failure;
  Document *document = OpenDocument(document_name, index_name, &failure);
  if (document == nullptr) EndRun(EndOfOpen(&failure), document_name, failure.host_error);
  FixToolEncoding(document);
  Topic *topic = FindTopic(document, HostTextInDocument(topic_name).c_str());
  if (document->lookup == READ_NO_MEMORY) EndRun(END_NO_MEMORY_FOR_TOPIC);
  if (topic == nullptr) {
    // The name was typed on the command line: it is the host's text. A name
    // the document lacks is told as the viewer tells it, with its topics.
    if (document->lookup != READ_ERROR) {
      WriteEnd(END_TOPIC_NOT_FOUND, topic_name, 0, document);
    } else {
      OutFormatHost(MSG_TOPIC_READ_ERROR, topic_name);
      OutMessage("\n");
    }
    CloseDocument(document);
    OutFlush();
    return 1;
  }
  // Every Line is made before the first is written: a pipe never gets part
  // of a topic, or a Line unparsed.
  if (!MakeAllLines(topic)) EndRun(END_NO_MEMORY);
  OutToErrorStream(false);
  for (Chain *at = topic->lines.link; at != END_MARK; at = at->link) {
    const char *text = DisplayText(topic, at);
    OutText(text, std::strlen(text));
    OutMessage("\n");
  }
  CloseDocument(document);
  OutFlush();
  return 0;
}
