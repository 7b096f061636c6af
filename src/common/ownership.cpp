#include "common/ownership.h"

#include <QHash>
#include <QMutex>
#include <QPair>
#include <QMutexLocker>

#include <algorithm>

#include <grp.h>
#include <pwd.h>

namespace vendolin {

bool isPrivateGroup(uid_t uid, const GroupEntry& group, const QList<UserEntry>& users) {
  const auto owner = std::find_if(users.cbegin(), users.cend(),
                                  [uid](const UserEntry& u) { return u.uid == uid; });
  if (owner == users.cend() || owner->gid != group.gid || owner->name != group.name) return false;
  const bool othersPrimary = std::any_of(users.cbegin(), users.cend(), [&](const UserEntry& u) {
    return u.gid == group.gid && u.uid != uid;
  });
  const bool othersMembers = std::any_of(group.members.cbegin(), group.members.cend(),
                                         [&](const QString& m) { return m != owner->name; });
  return !othersPrimary && !othersMembers;
}

namespace {

// The group and every user whose primary group it is, or the owner, from the system's lists;
// false when the group or the owner is not listed.
bool systemEntries(uid_t uid, gid_t gid, GroupEntry* group, QList<UserEntry>* users) {
  // getgrgid and the walk of the user list keep state of their own.
  static QMutex mutex;
  QMutexLocker locker(&mutex);
  const struct group* gr = ::getgrgid(gid);
  if (gr == nullptr) return false;
  group->name = QString::fromLocal8Bit(gr->gr_name);
  group->gid = gr->gr_gid;
  for (char** m = gr->gr_mem; m != nullptr && *m != nullptr; ++m)
    group->members.append(QString::fromLocal8Bit(*m));
  bool ownerListed = false;
  ::setpwent();
  while (const struct passwd* pw = ::getpwent()) {
    if (pw->pw_gid != gid && pw->pw_uid != uid) continue;
    users->append({QString::fromLocal8Bit(pw->pw_name), pw->pw_uid, pw->pw_gid});
    ownerListed = ownerListed || pw->pw_uid == uid;
  }
  ::endpwent();
  return ownerListed;
}

}  // namespace

bool othersMayWrite(const struct stat& st) {
  if ((st.st_mode & S_IWOTH) != 0) return true;
  if ((st.st_mode & S_IWGRP) == 0) return false;
  // The lists are walked once for each owner and group: a lock's folder is looked at at every
  // take.
  static QMutex mutex;
  static QHash<QPair<uid_t, gid_t>, bool> known;
  const QPair<uid_t, gid_t> key{st.st_uid, st.st_gid};
  {
    QMutexLocker locker(&mutex);
    if (const auto it = known.constFind(key); it != known.cend()) return !it.value();
  }
  GroupEntry group;
  QList<UserEntry> users;
  const bool own =
      systemEntries(st.st_uid, st.st_gid, &group, &users) && isPrivateGroup(st.st_uid, group, users);
  QMutexLocker locker(&mutex);
  known.insert(key, own);
  return !own;
}

}  // namespace vendolin
