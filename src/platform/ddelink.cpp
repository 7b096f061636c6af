#include "platform/ddelink.h"

namespace vendolin {

DdeTextLink::DdeTextLink(DdeLink& server, QString installationFolder, Receiver receiver)
    : server_(server), folder_(std::move(installationFolder)), receiver_(std::move(receiver)) {}

DdeTextLink::~DdeTextLink() { end(); }

void DdeTextLink::setTopic(const QString& topic) {
  if (topic == topic_) return;
  end();
  topic_ = topic;
}

void DdeTextLink::setItem(const QString& item) {
  if (item == item_) return;
  end();
  item_ = item;
}

bool DdeTextLink::setMode(LinkMode mode) {
  end();
  if (mode == LinkMode::None) return true;
  std::optional<DdeLink::Opened> opened =
      server_.open(topic_, item_, folder_, [this](const QString& value) { deliver(value); },
                   [this](bool failing) { tellTrouble(failing); });
  if (!opened) return false;
  conversation_ = std::move(opened->conversation);
  mode_ = LinkMode::Automatic;
  deliver(opened->value);
  return true;
}

void DdeTextLink::end() {
  mode_ = LinkMode::None;
  // Reset before the conversation ends, so a server that delivers while ending finds no link.
  std::unique_ptr<DdeConversation> ending = std::move(conversation_);
}

void DdeTextLink::deliver(const QString& value) {
  if (mode_ != LinkMode::Automatic || !receiver_) return;
  // The receiver may relink or replace the receiver; it runs from a copy and nothing of this
  // link is touched after it.
  const Receiver receiver = receiver_;
  receiver(value);
}

void DdeTextLink::tellTrouble(bool failing) {
  if (mode_ != LinkMode::Automatic || !trouble_) return;
  const DdeLink::Trouble trouble = trouble_;  // as for a value
  trouble(failing);
}

}  // namespace vendolin
