// TLS sockets that keep an exchange with the update service within its
// time, however slowly the service answers.
#pragma once

#include <pybind11/pybind11.h>

#include "exchange_deadline.h"

namespace corvane::updater::bindings {

// While it lives, every blocking TLS step that the creating thread takes on
// a deadline socket (see useDeadlineSockets) waits no longer than what is
// left of `allowed`, and a step that would start after that raises
// TimeoutError. Limits nest; the innermost one applies.
class ExchangeTimeLimit {
  public:
    explicit ExchangeTimeLimit(ExchangeDeadline::Seconds allowed);
    ~ExchangeTimeLimit();
    ExchangeTimeLimit(const ExchangeTimeLimit&) = delete;
    ExchangeTimeLimit& operator=(const ExchangeTimeLimit&) = delete;

  private:
    ExchangeDeadline deadline_;
    const ExchangeDeadline* outer_;  // the limit this one covers, restored at its end
};

// Makes `context` (an ssl.SSLContext) wrap its connections in deadline
// sockets: sockets that behave as ssl.SSLSocket unless their thread runs
// under an ExchangeTimeLimit. Connecting is not a TLS step; the time-out
// given when opening the connection bounds it. A context whose socket class
// the app chose itself is left as it is.
void useDeadlineSockets(const pybind11::object& context);

}  // namespace corvane::updater::bindings
