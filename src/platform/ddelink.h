#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vendolin {

// How a text box follows its DDE link: not at all, or taking every new value of the item.
enum class LinkMode { None = 0, Automatic = 1 };

// A link that a server made. Destroying it ends the link: the server delivers nothing more.
class DdeConversation {
 public:
  explicit DdeConversation(std::function<void()> end) : end_(std::move(end)) {}
  ~DdeConversation() {
    if (end_) end_();
  }
  DdeConversation(const DdeConversation&) = delete;
  DdeConversation& operator=(const DdeConversation&) = delete;

 private:
  std::function<void()> end_;
};

// The DDE servers a window's text boxes link to: the platform service.
class DdeLink {
 public:
  using Deliver = std::function<void(const QString& value)>;
  // Told true when the item's source has changed but keeps failing to read (the link keeps
  // its last value meanwhile), and false once it reads again.
  using Trouble = std::function<void(bool failing)>;
  struct Opened {
    std::unique_ptr<DdeConversation> conversation;
    QString value;  // the item's current value
  };

  virtual ~DdeLink() = default;

  // Makes a link to `item` of `topic` ("Application|Topic") for a window whose installation
  // folder is `installationFolder` (a Windows path such as "c:\vendolin\"). On success, gives
  // the item's current value and, until the conversation ends, calls `deliver` with each new
  // value that differs from the last one given, from the event loop, and `trouble` (when
  // given) as its source fails to read and reads again. No value when the link cannot be
  // made: no such server, topic or item.
  virtual std::optional<Opened> open(const QString& topic, const QString& item,
                                     const QString& installationFolder, Deliver deliver,
                                     Trouble trouble) = 0;
};

// The DDE link of one text box: topic, item and mode, set in that order as a box's link
// properties are. Switching to Automatic makes the link: the item's current value is delivered
// before setMode returns, then every changed value, each as the text the server shows. Each
// value goes to the receiver, which normally sets the box's text (bindToText), so a value that
// differs from the box's text raises the box's change signal as typing would. A link that
// cannot be made leaves the mode at None and delivers nothing. Switching to None ends the link;
// the box keeps its text. Receivers may relink this link or any other while they run, and
// values keep arriving while a receiver waits in a nested event loop.
class DdeTextLink {
 public:
  using Receiver = std::function<void(const QString& value)>;

  // The server outlives the link.
  DdeTextLink(DdeLink& server, QString installationFolder, Receiver receiver = {});
  ~DdeTextLink();
  DdeTextLink(const DdeTextLink&) = delete;
  DdeTextLink& operator=(const DdeTextLink&) = delete;

  void setReceiver(Receiver receiver) { receiver_ = std::move(receiver); }
  // Told while the link is live that its source keeps failing to read (true), and that it
  // reads again (false).
  void setTroubleReceiver(DdeLink::Trouble trouble) { trouble_ = std::move(trouble); }

  // A new topic or item ends a live link; it takes effect when the mode is next set to
  // Automatic.
  void setTopic(const QString& topic);
  void setItem(const QString& item);
  const QString& topic() const { return topic_; }
  const QString& item() const { return item_; }
  LinkMode mode() const { return mode_; }

  // False when an Automatic link could not be made (the mode is then None). Setting Automatic
  // on a live link makes it anew.
  bool setMode(LinkMode mode);

 private:
  void end();
  void deliver(const QString& value);
  void tellTrouble(bool failing);

  DdeLink& server_;
  QString folder_;
  Receiver receiver_;
  DdeLink::Trouble trouble_;
  QString topic_;
  QString item_;
  LinkMode mode_ = LinkMode::None;
  std::unique_ptr<DdeConversation> conversation_;
};

// Binds a link to a text box (anything with setText, a QLineEdit for one): each value becomes
// the box's text. Nothing is delivered once the box is gone.
template <typename Box>
void bindToText(DdeTextLink& link, Box* box) {
  QPointer<Box> guard(box);
  link.setReceiver([guard](const QString& value) {
    if (guard) guard->setText(value);
  });
}

// The live links of one server, each on one item (`Key`) of it, with the value it last got.
// Servers keep one set and call deliverChanges after their values change.
template <typename Key>
class DdeSubscribers {
 public:
  using Id = quint64;

  Id add(Key key, QString value, DdeLink::Deliver deliver, DdeLink::Trouble trouble = {}) {
    const Id id = next_++;
    entries_.emplace(
        id, Entry{std::move(key), std::move(value), std::move(deliver), std::move(trouble)});
    return id;
  }
  void remove(Id id) { entries_.erase(id); }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  // Gives every link whose item's value (`current(key)`, an optional text; no value leaves the
  // link alone) differs from the last one it got the new value. Receivers may add and remove
  // links, and may deliver newer values in a nested call: the value is read anew for each link,
  // so nothing is delivered twice or after a newer one.
  template <typename Current>
  void deliverChanges(const Current& current) {
    forEachLink([&](Entry& entry) {
      const std::optional<QString> now = current(entry.key);
      if (!now || *now == entry.last) return;
      entry.last = *now;
      const DdeLink::Deliver deliver = entry.deliver;  // the entry may go meanwhile
      deliver(*now);
    });
  }

  // Tells every link that its server's source keeps failing to read, or reads again.
  // Receivers may add and remove links.
  void tellTrouble(bool failing) {
    forEachLink([&](Entry& entry) {
      if (!entry.trouble) return;
      const DdeLink::Trouble trouble = entry.trouble;  // the entry may go meanwhile
      trouble(failing);
    });
  }

 private:
  struct Entry {
    Key key;
    QString last;
    DdeLink::Deliver deliver;
    DdeLink::Trouble trouble;
  };
  // Visits the links there now, each only if it is still there when its turn comes.
  template <typename Visit>
  void forEachLink(const Visit& visit) {
    std::vector<Id> ids;
    ids.reserve(entries_.size());
    for (const auto& e : entries_) ids.push_back(e.first);
    for (const Id id : ids) {
      const auto it = entries_.find(id);
      if (it != entries_.end()) visit(it->second);
    }
  }

  std::map<Id, Entry> entries_;
  Id next_ = 1;
};

}  // namespace vendolin
