#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <sys/types.h>

namespace vendolin {

// Who may write in a folder the program trusts (the data root, the folders above it, the turns'
// folders), as ssh judges a user's own files (Debian's StrictModes): anybody when others may
// write; when its group may, only the program's user as long as the user alone is of that
// group, as its primary group or as a member (the user's private group, the one Debian gives
// each user, with umask 002 making folders 0775; a folder of root's in that group too), and
// somebody else otherwise. demo/prepare judges its folder by this same rule
// (tools/data_root_check).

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

// Whether the user `uid` alone, among the users `users`, is of the group `group`: every user
// whose primary group it is, and every member it lists, is that user, and there is one. A
// group of no user is none of the user's: a program of that group (setgid) may write.
bool groupOfUserAlone(uid_t uid, const GroupEntry& group, const QList<UserEntry>& users);

// Whether a user other than the program's user may write in the entry `st`, by its mode and,
// for a group that may write, the system's lists of users and groups.
bool othersMayWrite(const struct stat& st);

}  // namespace vendolin
