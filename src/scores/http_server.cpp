// The service's HTTP/1.1 server on Boost.Asio with Boost.Beast's request parser: a few I/O threads serve every
// connection, each on a strand of its own, so slow, idle or hostile clients cost a socket and a timer each,
// never a thread.
#include "scores/http_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/status.hpp>
#include <cctype>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_set>

namespace http {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace {

bool iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" becomes its byte; a "%" without two hex digits stays as it is.
std::string url_decode(std::string_view s, bool plus_is_blank) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plus_is_blank && s[i] == '+' ? ' ' : s[i]);
  }
  return out;
}

void parse_query(std::string_view query, std::multimap<std::string, std::string>& params) {
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    params.emplace(url_decode(pair.substr(0, eq), true),
                   eq == std::string_view::npos ? std::string() : url_decode(pair.substr(eq + 1), true));
  }
}

// Beast's parser with the server's own bounds: the number of header fields, one Content-Length only,
// the target's length, and the body kept in the request as it comes.
class RequestParser : public beast::http::basic_parser<true> {
 public:
  RequestParser(const ServerLimits& limits, Request& req) : limits_(limits), req_(req) {
    header_limit(static_cast<std::uint32_t>(limits.max_header_bytes));
    body_limit(limits.max_body);
    eager(true);
  }
  int refusal = 0;  // the status a bound set in the callbacks below asks for

 private:
  void on_request_impl(beast::http::verb, beast::string_view method, beast::string_view target, int version,
                       error_code& ec) override {
    req_.method.assign(method.data(), method.size());
    req_.version = version;
    if (target.size() > limits_.max_target) {
      refusal = 414;
      ec = beast::http::error::bad_target;
      return;
    }
    req_.target.assign(target.data(), target.size());
    const std::string_view path = std::string_view(req_.target).substr(0, req_.target.find('?'));
    if (!limits_.upload_path.empty() && path == limits_.upload_path && req_.method == "POST") {
      body_max_ = std::max(limits_.max_body, limits_.max_upload_body);
      body_limit(body_max_);
    }
  }
  void on_response_impl(int, beast::string_view, int, error_code&) override {}
  void on_field_impl(beast::http::field name, beast::string_view name_text, beast::string_view value,
                     error_code& ec) override {
    if (req_.headers.size() >= limits_.max_header_fields) {
      refusal = 431;
      ec = beast::http::error::header_limit;
      return;
    }
    // Two lengths, even equal ones (or a list in one field), are how a request is smuggled past a proxy
    // that reads the other one.
    if (name == beast::http::field::content_length &&
        (++lengths_ > 1 || std::string_view(value.data(), value.size()).find(',') != std::string_view::npos)) {
      refusal = 400;
      ec = beast::http::error::bad_content_length;
      return;
    }
    req_.headers.emplace_back(std::string(name_text.data(), name_text.size()), std::string(value.data(), value.size()));
  }
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
  std::size_t on_body_impl(beast::string_view body, error_code& ec) override { return take(body, ec); }
  void on_chunk_header_impl(std::uint64_t, beast::string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, error_code& ec) override {
    return take(body, ec);
  }
  void on_finish_impl(error_code&) override {}

  std::size_t take(beast::string_view body, error_code& ec) {
    if (req_.body.size() + body.size() > body_max_) {
      refusal = 413;
      ec = beast::http::error::body_limit;
      return 0;
    }
    req_.body.append(body.data(), body.size());
    return body.size();
  }

  const ServerLimits& limits_;
  Request& req_;
  int lengths_ = 0;
  std::size_t body_max_ = limits_.max_body;
};

// A route pattern is a literal path, which may end in "(.+)" (one character or more, captured) or ".*"
// (anything). `matches` gets the whole path and the capture.
bool path_matches(std::string_view pattern, const std::string& path, std::vector<std::string>& matches) {
  std::string_view literal = pattern;
  bool some = false, any = false;
  if (pattern.size() >= 4 && pattern.substr(pattern.size() - 4) == "(.+)") {
    literal.remove_suffix(4);
    some = true;
  } else if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    literal.remove_suffix(2);
    any = true;
  }
  if (path.compare(0, literal.size(), literal) != 0) return false;
  const std::size_t rest = path.size() - literal.size();
  if (some ? rest == 0 : !any && rest != 0) return false;
  matches = {path};
  if (some) matches.push_back(path.substr(literal.size()));
  return true;
}

std::string serialize(const Response& res, bool head, bool keep_alive) {
  const auto reason = beast::http::obsolete_reason(beast::http::int_to_status(static_cast<unsigned>(res.status)));
  std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + std::string(reason.data(), reason.size()) + "\r\n";
  if (!res.content_type.empty()) out += "Content-Type: " + res.content_type + "\r\n";
  out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
  for (const auto& [name, value] : res.headers) out += name + ": " + value + "\r\n";
  out += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  if (!head) out += res.body;
  return out;
}

}  // namespace

std::string Request::get_param_value(const std::string& key) const {
  const auto it = params.find(key);
  return it == params.end() ? std::string() : it->second;
}

std::string Request::get_header_value(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (iequal(n, name)) return v;
  return {};
}

struct Server::Impl {
  struct Route {
    std::string method;
    std::string pattern;
    Handler handler;
    Runs runs;
  };
  class Session;

  Impl(Server& owner, ServerLimits l) : server(owner), limits(std::move(l)), pool(std::max(1, limits.workers)) {}

  Server& server;
  const ServerLimits limits;
  std::vector<Route> routes;

  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  asio::strand<asio::io_context::executor_type> accept_strand = asio::make_strand(io);
  tcp::acceptor acceptor{accept_strand};
  asio::steady_timer accept_pause{accept_strand};
  asio::steady_timer grace{accept_strand};
  asio::thread_pool pool;
  std::vector<std::thread> io_threads;

  // Every open connection, and in the order they began to wait, those idle (no byte of a request yet)
  // and those still reading a request: the first to close when full. A session's own state belongs to
  // its strand; these lists and its place in them to `mutex`.
  std::mutex mutex;
  std::unordered_set<Session*> open;
  std::list<Session*> idle, reading;
  std::atomic<bool> stopping{false};

  std::mutex stop_mutex;  // one stop() at a time
  std::mutex state_mutex;
  std::condition_variable state_changed;
  bool started = false, stopped = false;

  void accept();
  // With `mutex` held: takes the connection idle the longest (else the one longest over its request) out
  // of the lists and has it closed on its strand.
  bool close_oldest_waiting();
  void begin_stop();
  void finish() { io.stop(); }
  // Finds the route for a request: a handler, or the refusal status in res with Allow set for 405.
  const Route* route(Request& req, Response& res) const;
};

class Server::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Impl& server, tcp::socket socket)
      : server_(server),
        socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        buffer_(server.limits.max_header_bytes + 4096) {}
  // A session let go unclosed (its start never ran before the server stopped) leaves no trace either.
  ~Session() {
    if (state_ == State::closed) return;
    {
      std::lock_guard<std::mutex> lock(server_.mutex);
      leave_lists_locked();
      server_.open.erase(this);
    }
    if (server_.server.connection_counter_) server_.server.connection_counter_(-1);
  }

  // On the session's strand from here on.
  void start() {
    error_code ec;
    socket_.set_option(tcp::no_delay(true), ec);
    const auto remote = socket_.remote_endpoint(ec);
    if (!ec) address_ = remote.address().to_string();
    if (server_.stopping) return close();
    // A fresh connection's first request has the request deadline from its acceptance on.
    wait_for_request(server_.limits.request_timeout);
  }

  // Closes at once, unread bytes and all: for a client out of time, one pushed out, or the server's stop.
  void close() {
    if (state_ == State::closed) return;
    state_ = State::closed;
    cancelled_.store(true);
    error_code ec;
    timer_.cancel();
    socket_.close(ec);
    bool last = false;
    {
      std::lock_guard<std::mutex> lock(server_.mutex);
      leave_lists_locked();
      server_.open.erase(this);
      last = server_.stopping && server_.open.empty();
    }
    if (server_.server.connection_counter_) server_.server.connection_counter_(-1);
    if (last) server_.finish();
  }

  // Runs `fn` on the session's strand, if the session still lives.
  template <class Fn>
  static void on_strand(Session* s, Fn fn) {
    if (auto self = s->weak_from_this().lock()) asio::post(self->socket_.get_executor(), [self, fn] { fn(*self); });
  }

  // When the server stops: a connection with no request in flight goes now; one with a request is
  // answered and then closed.
  void stop() {
    if (state_ == State::idle || state_ == State::reading || state_ == State::lingering) close();
  }

 private:
  enum class State { idle, reading, busy, writing, lingering, closed };
  enum class List { none, idle, reading };

  void leave_lists_locked() {
    if (list_ == List::idle) server_.idle.erase(place_);
    if (list_ == List::reading) server_.reading.erase(place_);
    list_ = List::none;
  }
  void leave_lists() {
    std::lock_guard<std::mutex> lock(server_.mutex);
    leave_lists_locked();
  }
  void enter_list(List list) {
    std::lock_guard<std::mutex> lock(server_.mutex);
    leave_lists_locked();
    auto& l = list == List::idle ? server_.idle : server_.reading;
    place_ = l.insert(l.end(), this);
    list_ = list;
  }

  void arm(std::chrono::milliseconds after) {
    timer_.expires_after(after);
    timer_.async_wait([self = shared_from_this(), generation = ++timer_generation_](error_code ec) {
      if (!ec && generation == self->timer_generation_) self->close();
    });
  }

  void wait_for_request(std::chrono::milliseconds timeout) {
    state_ = State::idle;
    enter_list(List::idle);
    request_.emplace();
    parser_.emplace(server_.limits, *request_);
    arm(timeout);
    if (buffer_.size() > 0) {
      parse();  // pipelined: the next request is here already
    } else {
      read();
    }
  }

  void read() {
    const std::size_t room = buffer_.max_size() - buffer_.size();
    if (room == 0) return refuse(431);
    socket_.async_read_some(buffer_.prepare(std::min<std::size_t>(room, 8192)),
                            [self = shared_from_this()](error_code ec, std::size_t n) { self->on_read(ec, n); });
  }

  void on_read(error_code ec, std::size_t n) {
    if (state_ == State::closed) return;
    if (ec) return close();  // the end of the stream between or within requests, or a reset
    buffer_.commit(n);
    parse();
  }

  void parse() {
    if (state_ == State::idle) {
      // Blank lines before a request line are skipped, as after the body of an HTTP/1.0 client that
      // ends its body with one.
      const auto* data = static_cast<const char*>(buffer_.data().data());
      std::size_t blank = 0;
      while (blank < buffer_.size() && (data[blank] == '\r' || data[blank] == '\n')) ++blank;
      buffer_.consume(blank);
      if (buffer_.size() == 0) return read();
      state_ = State::reading;
      enter_list(List::reading);
      // A kept-alive connection's request has its whole deadline from its first byte.
      if (kept_alive_) arm(server_.limits.request_timeout);
    }
    for (;;) {
      error_code ec;
      const std::size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      if (ec == beast::http::error::need_more) return read();
      if (ec) {
        if (parser_->refusal) return refuse(parser_->refusal);
        if (ec == beast::http::error::header_limit) return refuse(431);
        if (ec == beast::http::error::body_limit) return refuse(413);
        return refuse(400);
      }
      if (parser_->is_done()) return dispatch();
      if (used == 0) return read();
    }
  }

  void prepare_request() {
    Request& req = *request_;
    req.remote_addr = address_;
    const auto mark = req.target.find('?');
    req.path = url_decode(std::string_view(req.target).substr(0, mark), false);
    if (mark != std::string::npos) parse_query(std::string_view(req.target).substr(mark + 1), req.params);
  }

  // A request the server itself refuses is answered and the connection then closed: what follows it in
  // the stream cannot be trusted to start a request.
  void refuse(int status) {
    leave_lists();
    state_ = State::busy;
    prepare_request();
    Response res;
    res.status = status;
    server_.server.answer(*request_, res, nullptr);
    keep_alive_ = false;
    head_ = false;
    write(std::move(res));
  }

  void dispatch() {
    leave_lists();
    state_ = State::busy;
    timer_.cancel();
    ++timer_generation_;
    prepare_request();
    keep_alive_ = parser_->keep_alive() && !server_.stopping;
    head_ = request_->method == "HEAD";
    Response res;
    const Route* route = server_.route(*request_, res);
    if (!route || route->runs == Runs::io) {
      server_.server.answer(*request_, res, route ? &route->handler : nullptr);
      return write(std::move(res));
    }
    asio::post(server_.pool, [self = shared_from_this(), route] {
      if (self->cancelled_.load()) return;
      auto res = std::make_shared<Response>();
      self->server_.server.answer(*self->request_, *res, &route->handler);
      asio::post(self->socket_.get_executor(), [self, res] {
        if (self->state_ == State::busy) self->write(std::move(*res));
      });
    });
  }

  void write(Response res) {
    state_ = State::writing;
    if (server_.stopping) keep_alive_ = false;
    out_ = serialize(res, head_, keep_alive_);
    arm(server_.limits.write_timeout);
    asio::async_write(socket_, asio::buffer(out_), [self = shared_from_this()](error_code ec, std::size_t) {
      if (self->state_ != State::writing) return;
      if (ec) return self->close();
      self->out_.clear();
      self->out_.shrink_to_fit();
      if (self->keep_alive_ && !self->server_.stopping) {
        self->kept_alive_ = true;
        return self->wait_for_request(self->server_.limits.idle_timeout);
      }
      self->linger();
    });
  }

  // Closing a socket that still holds unread bytes sends a reset, which may destroy the answer before
  // the client read it; so the sending side is ended first and what the client still sends is read and
  // dropped, for a bounded time and amount, until it closes too.
  void linger() {
    state_ = State::lingering;
    error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    if (ec || server_.stopping) return close();
    buffer_.consume(buffer_.size());
    arm(server_.limits.linger);
    drain();
  }

  void drain() {
    socket_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](error_code ec, std::size_t n) {
      if (self->state_ != State::lingering) return;
      self->drained_ += n;
      // As much as a whole refused request may still have on its way, no more: a flood is cut.
      const auto& limits = self->server_.limits;
      if (ec || self->drained_ > limits.max_header_bytes + std::max(limits.max_body, limits.max_upload_body) + 64 * 1024)
        return self->close();
      self->drain();
    });
  }

  Impl& server_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  unsigned timer_generation_ = 0;
  beast::flat_buffer buffer_;
  std::optional<Request> request_;
  std::optional<RequestParser> parser_;
  std::string address_;
  std::string out_;
  std::array<char, 4096> scratch_{};
  std::size_t drained_ = 0;
  State state_ = State::busy;  // in no list until it first waits
  std::list<Session*>::iterator place_;  // with list_, under the server's mutex
  List list_ = List::none;
  bool keep_alive_ = false, kept_alive_ = false, head_ = false;
  // Read by pool threads: a request whose connection is gone is not answered.
  std::atomic<bool> cancelled_{false};
  friend struct Server::Impl;
};

void Server::Impl::accept() {
  // Each connection gets a strand of its own: its handlers never run at once, on whichever I/O thread.
  acceptor.async_accept(asio::make_strand(io), [this](error_code ec, tcp::socket socket) {
    if (stopping || ec == asio::error::operation_aborted) return;
    if (ec && ec != asio::error::no_descriptors && ec.value() != ENFILE) return accept();  // that client gave up
    if (ec) {
      // Out of descriptors: make room and let the listen queue wait a moment instead of spinning.
      {
        std::lock_guard<std::mutex> lock(mutex);
        close_oldest_waiting();
      }
      accept_pause.expires_after(std::chrono::milliseconds(50));
      accept_pause.async_wait([this](error_code wait_ec) {
        if (!wait_ec) accept();
      });
      return;
    }
    std::shared_ptr<Session> session;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (open.size() < limits.max_connections || close_oldest_waiting()) {
        session = std::make_shared<Session>(*this, std::move(socket));
        open.insert(session.get());
      }
    }
    if (session) {
      if (server.connection_counter_) server.connection_counter_(+1);
      asio::post(session->socket_.get_executor(), [session] { session->start(); });
    } else {
      // Every connection has a request in flight: this one waits its turn at the client's end.
      error_code ignored;
      socket.close(ignored);
    }
    accept();
  });
}

bool Server::Impl::close_oldest_waiting() {
  for (auto* list : {&idle, &reading}) {
    if (list->empty()) continue;
    Session* oldest = list->front();
    oldest->leave_lists_locked();
    Session::on_strand(oldest, [](Session& s) { s.close(); });
    return true;
  }
  return false;
}

void Server::Impl::begin_stop() {
  if (stopping.exchange(true)) return;
  error_code ec;
  acceptor.close(ec);
  accept_pause.cancel();
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (open.empty()) return finish();
    for (Session* s : open) Session::on_strand(s, [](Session& session) { session.stop(); });
  }
  grace.expires_after(limits.stop_grace);
  grace.async_wait([this](error_code wait_ec) {
    if (wait_ec) return;
    std::lock_guard<std::mutex> lock(mutex);
    for (Session* s : open) Session::on_strand(s, [](Session& session) { session.close(); });
    // Sessions that cannot close in time are let go when the server is destroyed.
    finish();
  });
}

const Server::Impl::Route* Server::Impl::route(Request& req, Response& res) const {
  const std::string& method = req.method == "HEAD" ? std::string("GET") : req.method;
  std::string allow;
  for (const auto& r : routes) {
    std::vector<std::string> m;
    if (!path_matches(r.pattern, req.path, m)) continue;
    if (r.method == method) {
      req.matches = std::move(m);
      return &r;
    }
    const std::string methods = r.method == "GET" ? "GET, HEAD" : r.method;
    if (allow.find(methods) == std::string::npos) allow += (allow.empty() ? "" : ", ") + methods;
  }
  const bool known_method = method == "GET" || method == "POST";
  if (allow.empty() || known_method) {
    res.status = 404;
  } else {
    res.status = 405;
    res.set_header("Allow", allow);
  }
  return nullptr;
}

Server::Server(ServerLimits limits) : impl_(std::make_unique<Impl>(*this, std::move(limits))) {}

Server::~Server() { stop(); }

void Server::Get(const std::string& pattern, Handler handler, Runs runs) {
  impl_->routes.push_back({"GET", pattern, std::move(handler), runs});
}

void Server::Post(const std::string& pattern, Handler handler, Runs runs) {
  impl_->routes.push_back({"POST", pattern, std::move(handler), runs});
}

void Server::answer(Request& req, Response& res, const Handler* handler) const {
  if (pre_routing_) pre_routing_(req);
  if (handler) {
    try {
      (*handler)(req, res);
    } catch (...) {
      res = Response();
      res.status = 500;
      if (exception_handler_) exception_handler_(req, res, std::current_exception());
    }
  }
  if (res.status >= 400 && res.body.empty() && error_handler_) error_handler_(req, res);
  if (logger_) logger_(req, res);
}

int Server::start(const std::string& host, int port) {
  Impl& s = *impl_;
  error_code ec;
  tcp::resolver resolver(s.io);
  const auto endpoints = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, ec);
  if (ec || endpoints.empty()) throw std::runtime_error("cannot resolve " + host + ": " + ec.message());
  const tcp::endpoint at = endpoints.begin()->endpoint();
  s.acceptor.open(at.protocol(), ec);
  if (!ec) s.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) s.acceptor.bind(at, ec);
  if (!ec) s.acceptor.listen(1024, ec);
  if (ec) throw std::runtime_error("cannot bind " + host + ":" + std::to_string(port) + ": " + ec.message());
  const int bound = s.acceptor.local_endpoint().port();
  s.accept();
  {
    std::lock_guard<std::mutex> lock(s.state_mutex);
    s.started = true;
  }
  for (int i = 0; i < std::max(1, s.limits.io_threads); ++i) s.io_threads.emplace_back([&s] { s.io.run(); });
  return bound;
}

void Server::stop() {
  Impl& s = *impl_;
  std::lock_guard<std::mutex> one_at_a_time(s.stop_mutex);
  {
    std::lock_guard<std::mutex> lock(s.state_mutex);
    if (!s.started || s.stopped) return;
  }
  asio::post(s.accept_strand, [&s] { s.begin_stop(); });
  for (auto& t : s.io_threads) t.join();
  // Handlers still running finish (their answers go nowhere); then what they posted back is run
  // against closed connections, which lets go of them.
  s.pool.join();
  s.work.reset();
  s.io.restart();
  s.io.poll();
  {
    std::lock_guard<std::mutex> lock(s.state_mutex);
    s.stopped = true;
  }
  s.state_changed.notify_all();
}

void Server::wait() {
  Impl& s = *impl_;
  std::unique_lock<std::mutex> lock(s.state_mutex);
  s.state_changed.wait(lock, [&s] { return !s.started || s.stopped; });
}

}  // namespace http
