#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <sys/types.h>

namespace vendolin {

// Who may write in a folder of the user's (the data root, the folders above it, the turns'
// folders), as ssh judges a user's own files (Debian's StrictModes): anybody when others may
// write; when its group may, only the owner as long as that group is the owner's private group
// (the one Debian gives each user, with umask 002 making folders 0775): the owner's primary
// group, of the owner's name, which no other user has as primary group or as a member.

// A user as the system's list of users has it.
struct UserEntry {
  QString name;
  uid_t uid = 0;
  gid_t gid = 0;  // the primary group
};
// A group as the system's list of groups has it.
struct GroupEntry {
  QString name;
  gid_t gid = 0;
  QStringList members;  // by name: those for whom it is not the primary group
};

// Whether the group `group` is the private group of the user `uid` among the users `users`.
bool isPrivateGroup(uid_t uid, const GroupEntry& group, const QList<UserEntry>& users);

// Whether a user other than the owner may write in the entry `st`, by its mode and, for a
// group that may write, the system's lists of users and groups.
bool othersMayWrite(const struct stat& st);

}  // namespace vendolin
