// The control socket's server: a Unix-domain listening socket whose clients
// send one JSON request per line and get one JSON reply per line (the command
// table is control.h's). The listening socket may be inherited across a
// board reset, so clients reconnect to the same path.
#pragma once

#include <functional>
#include <string>

// Binds and listens on `path` (an old socket file there is replaced); -1 on failure.
int tn_control_listen(const std::string& path);
// Serves connections on `listen_fd` from a thread of its own.
void tn_control_serve(int listen_fd);
// Called by a handler: `action` runs once its reply has been written (a
// reset or power change that ends this process must not cut the reply off).
void control_after_reply(std::function<void()> action);
