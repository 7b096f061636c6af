#pragma once

#include <QString>

#include <memory>

#include "support/fakeservices.h"
#include "support/tempdir.h"
#include "support/xserver.h"

namespace vendolin::test {

// The fake services of a data root of their own, driving the display of a private X server with
// openbox at the platforms' own pace (FakeServices::driveDisplay). `server` is null when it did
// not start, and `why` says why.
struct ServicesOnDisplay {
  ServicesOnDisplay() : server(XServer::start(true, &why)) {
    if (server) fake.driveDisplay(server->display());
  }

  QString why;
  std::unique_ptr<XServer> server;
  TempDir dir;
  FakeServices fake{dir.path()};
};

}  // namespace vendolin::test
