#include "common/ownership.h"

#include <QHash>
#include <QMutex>
#include <QPair>
#include <QMutexLocker>

#include <algorithm>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace vendolin {

bool groupOfUserAlone(uid_t uid, const GroupEntry& group, const QList<UserEntry>& users) {
  const auto user = std::find_if(users.cbegin(), users.cend(),
                                 [uid](const UserEntry& u) { return u.uid == uid; });
  if (user == users.cend()) return false;
  bool someone = false;
  for (const UserEntry& u : users) {
    if (u.gid != group.gid) continue;
    if (u.uid != uid) return false;
    someone = true;
  }
  for (const QString& member : group.members) {
    if (member != user->name) return false;
    someone = true;
  }
  return someone;
}

namespace {

// The group and every user whose primary group it is, or the user `uid`, from the system's
// lists; false when the group or the user is not listed.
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
  bool userListed = false;
  ::setpwent();
  while (const struct passwd* pw = ::getpwent()) {
    if (pw->pw_gid != gid && pw->pw_uid != uid) continue;
    users->append({QString::fromLocal8Bit(pw->pw_name), pw->pw_uid, pw->pw_gid});
    userListed = userListed || pw->pw_uid == uid;
  }
  ::endpwent();
  return userListed;
}

}  // namespace

bool othersMayWrite(const struct stat& st) {
  if ((st.st_mode & S_IWOTH) != 0) return true;
  if ((st.st_mode & S_IWGRP) == 0) return false;
  // The lists are walked once for each group: a lock's folder is looked at at every take.
  static QMutex mutex;
  static QHash<QPair<uid_t, gid_t>, bool> known;
  const uid_t user = ::geteuid();
  const QPair<uid_t, gid_t> key{user, st.st_gid};
  {
    QMutexLocker locker(&mutex);
    if (const auto it = known.constFind(key); it != known.cend()) return !it.value();
  }
  GroupEntry group;
  QList<UserEntry> users;
  const bool own =
      systemEntries(user, st.st_gid, &group, &users) && groupOfUserAlone(user, group, users);
  QMutexLocker locker(&mutex);
  known.insert(key, own);
  return !own;
}

}  // namespace vendolin
