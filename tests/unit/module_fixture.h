// Fixture for the per-port queries and commands: a registered port with an
// open module, and the fake module that answers for it.
#ifndef MODULE_FIXTURE_H
#define MODULE_FIXTURE_H

#include "hal_fixture.h"

class ModuleTest : public HalTest {
protected:
  /// Inserts the card and gives its port an open module, as a poll would.
  TransceiverPort* open(const doubles::Card& card) {
    TransceiverPort* port = insert(card);
    port->tcv_ = tcv_create(port->i2c_devname_.c_str(), I2cReadCb, I2cWriteCb);
    forget_calls();
    return port;
  }

  /// The fake module behind the port's i2c path.
  doubles::Module& module(const TransceiverPort* port) {
    return platform().modules[port->i2c_devname_];
  }
};

#endif // MODULE_FIXTURE_H
