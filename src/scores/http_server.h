// The service's HTTP/1.1 server: event-driven I/O threads with deadlines and bounds, handlers on a worker pool.
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace http {

struct Request {
  std::string method;  // as sent: "GET", "POST", ...
  std::string target;  // as sent, with its query
  std::string path;    // the target before "?", percent-decoded
  int version = 11;    // 10 for HTTP/1.0
  std::vector<std::pair<std::string, std::string>> headers;
  std::multimap<std::string, std::string> params;  // from the query, decoded ("+" is a blank)
  std::string body;
  std::string remote_addr;
  std::vector<std::string> matches;  // the route pattern's whole match and its groups

  bool has_param(const std::string& key) const { return params.count(key) > 0; }
  std::string get_param_value(const std::string& key) const;
  std::string get_header_value(const std::string& name) const;  // name compared without case
};

struct Response {
  int status = 200;
  std::string body;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;

  void set_content(std::string content, std::string type) {
    body = std::move(content);
    content_type = std::move(type);
  }
  void set_header(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
};

// What a client may cost the server. A connection is idle while it waits for the first byte of a request:
// fresh ones for at most `request_timeout`, kept-alive ones for `idle_timeout`.
struct ServerLimits {
  std::chrono::milliseconds request_timeout{10000};  // from a request's first byte (or the connection's
                                                      // acceptance) to its last body byte
  std::chrono::milliseconds idle_timeout{5000};       // a kept-alive connection between requests
  std::chrono::milliseconds write_timeout{10000};     // for the client to take a whole answer
  std::chrono::milliseconds linger{2000};             // draining a closed connection's unread bytes
  std::chrono::milliseconds stop_grace{1500};         // for requests in flight when the server stops
  std::size_t max_connections = 2000;                 // beyond it the oldest idle connection is closed
  std::size_t max_header_fields = 100;                // beyond: 431
  std::size_t max_header_bytes = 16 * 1024;           // request line and fields; beyond: 431
  std::size_t max_target = 8192;                      // beyond: 414
  std::size_t max_body = 64 * 1024;                   // beyond: 413
  std::string upload_path;                            // POSTs to this path (query aside) may carry
  std::size_t max_upload_body = 0;                    //   up to max_upload_body instead; beyond: 413
  int workers = 8;                                    // handlers that may run at once
  int io_threads = 2;                                 // threads reading, parsing and writing
};

// Where a route's handler runs: on the worker pool (anything that may wait, such as a database), or at
// once on an I/O thread (cheap answers that must come even when every worker waits).
enum class Runs { pool, io };

class Server {
 public:
  using Handler = std::function<void(const Request&, Response&)>;
  using RequestHook = std::function<void(const Request&)>;
  using Logger = std::function<void(const Request&, const Response&)>;
  using ExceptionHandler = std::function<void(const Request&, Response&, std::exception_ptr)>;

  explicit Server(ServerLimits limits);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Routes match the whole decoded path, tried in the order given: a literal path, which may end in
  // "(.+)" (one character or more, the route's matches[1]) or ".*" (anything). A GET route serves HEAD too.
  void Get(const std::string& pattern, Handler handler, Runs runs = Runs::pool);
  void Post(const std::string& pattern, Handler handler, Runs runs = Runs::pool);

  // Every request the server answers passes, on the thread that answers it: the pre-routing hook, the
  // route (or the server's own refusal: 400, 404, 405, 413, 414, 431), the exception handler when the
  // route threw, the error handler when the status is 400 or above and there is no body yet, then the logger.
  void set_pre_routing_handler(RequestHook hook) { pre_routing_ = std::move(hook); }
  void set_error_handler(Handler handler) { error_handler_ = std::move(handler); }
  void set_exception_handler(ExceptionHandler handler) { exception_handler_ = std::move(handler); }
  void set_logger(Logger logger) { logger_ = std::move(logger); }
  // Called with +1 when a connection is taken and -1 when it is closed, on an I/O thread.
  void set_connection_counter(std::function<void(int)> counter) { connection_counter_ = std::move(counter); }

  // Binds and serves on threads of its own; returns the port. Throws std::runtime_error when it cannot bind.
  int start(const std::string& host, int port);
  // Stops taking connections, closes those without a request in flight, gives those with one up to
  // `stop_grace` to be answered, then closes the rest. Returns once its threads are done; idempotent.
  void stop();
  // Blocks until stop() returned on another thread.
  void wait();

 private:
  // The answer to one whole request on the calling thread, through every hook above; `handler` is null
  // for a refusal whose status is in `res` already.
  void answer(Request& req, Response& res, const Handler* handler) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
  RequestHook pre_routing_;
  Handler error_handler_;
  ExceptionHandler exception_handler_;
  Logger logger_;
  std::function<void(int)> connection_counter_;
  friend struct Impl;
};

}  // namespace http
