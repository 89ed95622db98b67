/*
 * Runs a JSON-RPC language server over framed messages. Another thread hands in frames through
 * post() and the end of input through postEnd(). run() takes these from m_inputs under m_mutex,
 * answers requests and notifications, and sends every reply through m_send. Edits only record the
 * text and a due time. Once that time passes, startDueChecks() queues the newest text in m_jobs
 * under m_jobMutex for the worker thread. The worker builds a Document and posts it back as a
 * Checked input, so m_documents is touched only on run()'s thread. A request may also check a
 * small stale text at once through documentFor().
 */
#include "Server.h"

#include <nlohmann/json.hpp>

namespace korvane::ls {

using nlohmann::json;

namespace {

// The protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;

// Thrown by the parameter readers and by request(). message() turns it into an error reply, and
// notification() drops it.
struct RequestError {
    int code;
    std::string message;
};

json toJson(Position p)
{
    return {{"line", p.line}, {"character", p.character}};
}

json toJson(const Range &r)
{
    return {{"start", toJson(r.start)}, {"end", toJson(r.end)}};
}

json toJson(const OutlineSymbol &s)
{
    // The protocol's kinds: Class 5, Function 12, Event 24, Method 6.
    int kind = 5;
    // kind keeps 5 only for a value outside the four kinds. Children are converted recursively, so
    // the client receives the whole nesting.
    switch (s.kind) {
    case SymbolKind::Problem: kind = 2; break;    // Module
    case SymbolKind::Model: kind = 12; break;     // Function
    case SymbolKind::Find: kind = 6; break;       // Method
    case SymbolKind::Initiate: kind = 24; break;  // Event
    }
    json children = json::array();
    for (const auto &c : s.children)
        children.push_back(toJson(c));
    return {{"name", s.name}, {"kind", kind}, {"range", toJson(s.range)},
            {"selectionRange", toJson(s.selection)}, {"children", children}};
}

// Maps to the protocol's completion item kind numbers; 1 is returned only for a value outside the
// enum.
int completionKind(CompletionKind k)
{
    switch (k) {
    case CompletionKind::Keyword: return 14;
    case CompletionKind::Function: return 3;
    case CompletionKind::Solver: return 20;      // EnumMember
    case CompletionKind::Model: return 9;        // Module
    case CompletionKind::Value: return 6;        // Variable
    case CompletionKind::Parameter: return 21;   // Constant
    }
    return 1;
}

// Throws InvalidParams when params is not an object or lacks the name. The reference points into
// params, which must outlive it.
const json &field(const json &params, const char *name)
{
    if (!params.is_object() || !params.contains(name))
        throw RequestError{kInvalidParams, std::string("missing parameter ") + name};
    return params.at(name);
}

std::string uriOf(const json &params)
{
    const json &doc = field(params, "textDocument");
    const json &uri = field(doc, "uri");
    if (!uri.is_string())
        throw RequestError{kInvalidParams, "textDocument.uri is not a string"};
    return uri.get<std::string>();
}

// Negative numbers pass the integer check and reach Document unchanged.
Position positionOf(const json &params)
{
    const json &p = field(params, "position");
    const json &line = field(p, "line");
    const json &character = field(p, "character");
    if (!line.is_number_integer() || !character.is_number_integer())
        throw RequestError{kInvalidParams, "position needs whole numbers"};
    return {line.get<int>(), character.get<int>()};
}

} // namespace

Server::Server(Send send, ServerOptions options)
    : m_send(std::move(send)), m_options(options), m_worker([this] { work(); })
{
}

// m_stopping is set under m_jobMutex so that the worker's wait predicate sees it. The worker
// returns at its next wake even if jobs remain, and join() waits for a check already running to
// finish.
Server::~Server()
{
    {
        std::lock_guard lock(m_jobMutex);
        m_stopping = true;
    }
    m_jobWake.notify_all();
    m_worker.join();
}

// The lock guards m_inputs against run(), which consumes it on its own thread; notify wakes run()
// from its wait.
void Server::post(Frame frame)
{
    {
        std::lock_guard lock(m_mutex);
        m_inputs.emplace_back(std::move(frame));
    }
    m_wake.notify_one();
}

// InputEnd makes run() stop with exit code 0 if shutdown was requested, else 1.
void Server::postEnd()
{
    {
        std::lock_guard lock(m_mutex);
        m_inputs.emplace_back(InputEnd{});
    }
    m_wake.notify_one();
}

void Server::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_jobMutex);
            m_jobWake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // The check runs outside both locks, so run() keeps answering while a long text is
        // analysed. The job holds its own pointer to the text, so later edits do not change what
        // is checked.
        auto document = std::make_shared<const Document>(*job.text);
        {
            std::lock_guard lock(m_mutex);
            // The result goes back through the input queue rather than into m_documents, leaving
            // all document state to run()'s thread.
            m_inputs.emplace_back(Checked{job.uri, job.version, std::move(document)});
        }
        m_wake.notify_one();
    }
}

int Server::run()
{
    while (!m_exit) {
        Input input;
        {
            std::unique_lock lock(m_mutex);
            auto ready = [this] { return !m_inputs.empty(); };
            // The wait ends at the earliest due time of all documents: with checks due in 200 ms
            // and 50 ms, it waits at most 50 ms.
            std::optional<std::chrono::steady_clock::time_point> due;
            for (const auto &[uri, doc] : m_documents)
                if (doc.due && (!due || *doc.due < *due))
                    due = doc.due;
            if (due) {
                if (!m_wake.wait_until(lock, *due, ready)) {
                    lock.unlock();
                    // A timeout with no input means a debounce ran out, so the due checks start
                    // before waiting again.
                    startDueChecks();
                    continue;
                }
            } else {
                m_wake.wait(lock, ready);
            }
            input = std::move(m_inputs.front());
            m_inputs.pop_front();
        }
        if (const Frame *f = std::get_if<Frame>(&input))
            handle(*f);
        else if (const Checked *c = std::get_if<Checked>(&input))
            handle(*c);
        else
            m_exit = m_shutdown ? 0 : 1;
        // This also runs after each input, because a steady stream of inputs can keep the timed
        // wait from ever timing out.
        startDueChecks();
    }
    return *m_exit;
}

void Server::startDueChecks()
{
    const auto now = std::chrono::steady_clock::now();
    for (auto &entry : m_documents) {
        // Named, not bound: a structured binding cannot be captured by every compiler we build with.
        const auto &uri = entry.first;
        auto &doc = entry.second;
        if (!doc.due || *doc.due > now)
            continue;
        // Clearing due keeps the document from being queued again until a new edit sets it.
        doc.due.reset();
        {
            std::lock_guard lock(m_jobMutex);
            // Only the newest text of a document waits; an older one is dropped.
            std::erase_if(m_jobs, [&](const Job &j) { return j.uri == uri; });
            m_jobs.push_back({uri, doc.version, doc.text});
        }
        m_jobWake.notify_one();
    }
}

void Server::handle(const Checked &checked)
{
    auto it = m_documents.find(checked.uri);
    if (it == m_documents.end())
        return;
    OpenDocument &doc = it->second;
    // Using >= lets a result of the same version replace one that documentFor() built, and keeps a
    // late result of an older text from overwriting a newer one.
    if (checked.version >= doc.checkedVersion) {
        doc.checked = checked.document;
        doc.checkedVersion = checked.version;
    }
    // Findings of an older text would only flicker; the newer check follows.
    if (checked.version == doc.version && !doc.due)
        publish(checked.uri, checked.document.get());
}

void Server::publish(const std::string &uri, const Document *document)
{
    // A null document publishes an empty list, which clears the client's findings for that uri, as
    // on close.
    json diagnostics = json::array();
    if (document)
        for (const Finding &f : document->findings())
            diagnostics.push_back({{"range", toJson(f.range)},
                                   {"severity", static_cast<int>(f.severity)},
                                   {"source", "kvls"},
                                   {"message", f.message}});
    notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", diagnostics}});
}

void Server::handle(const Frame &frame)
{
    switch (frame.kind) {
    case Frame::Kind::MissingLength:
        // A framing error has no message and so no id to answer; the reply carries a null id.
        replyError(nullptr, kParseError, "a message needs a Content-Length header");
        return;
    case Frame::Kind::TooLarge:
        replyError(nullptr, kInvalidRequest,
                   "the message of " + std::to_string(frame.size) + " bytes is over the limit; it was passed over");
        return;
    case Frame::Kind::Message:
        break;
    }
    // Parsing with exceptions off returns a discarded value on bad input instead of throwing.
    json msg = json::parse(frame.body, nullptr, false);
    if (msg.is_discarded()) {
        replyError(nullptr, kParseError, "the message is not JSON");
        return;
    }
    if (msg.is_array()) {
        // A batch: each member on its own.
        if (msg.empty())
            replyError(nullptr, kInvalidRequest, "an empty batch");
        // Each member is replied to separately; no batch array of replies is built.
        for (const json &m : msg)
            message(m);
        return;
    }
    message(msg);
}

void Server::message(const json &msg)
{
    const bool hasId = msg.is_object() && msg.contains("id");
    // Only string or integer ids are kept. A present id of another type, or an explicit null,
    // becomes null and is rejected just below.
    const json id = hasId && (msg["id"].is_string() || msg["id"].is_number_integer()) ? msg["id"] : json(nullptr);
    if (!msg.is_object() || msg.value("jsonrpc", json()) != "2.0" ||
        (hasId && id.is_null())) {
        replyError(id, kInvalidRequest, "not a JSON-RPC 2.0 message");
        return;
    }
    if (!msg.contains("method")) {
        return;   // a response to a request of ours; we send none
    }
    if (!msg["method"].is_string()) {
        replyError(id, kInvalidRequest, "the method is not a string");
        return;
    }
    const std::string method = msg["method"].get<std::string>();
    // Missing params read as an empty object, so the parameter readers report the missing field by
    // name.
    const json params = msg.value("params", json::object());
    if (!hasId) {
        notification(method, params);
        return;
    }
    try {
        reply(id, request(method, params));
    } catch (const RequestError &e) {
        replyError(id, e.code, e.message);
    } catch (const json::exception &e) {
        replyError(id, kInvalidParams, e.what());
    }
}

json Server::request(const std::string &method, const json &params)
{
    // The order of checks matters: initialize is accepted exactly once, every other request needs
    // it first, and after shutdown every request fails, including a second shutdown.
    if (method == "initialize") {
        if (m_initialized)
            throw RequestError{kInvalidRequest, "initialize was already received"};
        m_initialized = true;
        return {{"capabilities",
                 {{"positionEncoding", "utf-16"},
                  {"textDocumentSync", {{"openClose", true}, {"change", 1}}},
                  {"completionProvider", {{"resolveProvider", false}}},
                  {"hoverProvider", true},
                  {"definitionProvider", true},
                  {"documentSymbolProvider", true}}},
                {"serverInfo", {{"name", "kvls"}, {"version", "5.12"}}}};
    }
    if (!m_initialized)
        throw RequestError{kServerNotInitialized, "the server is not initialized; send initialize first"};
    if (m_shutdown)
        throw RequestError{kInvalidRequest, "the server is shutting down"};
    if (method == "shutdown") {
        m_shutdown = true;
        return nullptr;
    }
    if (method == "textDocument/completion") {
        const std::string uri = uriOf(params);
        const Position at = positionOf(params);
        json items = json::array();
        // An unknown uri yields an empty list rather than an error.
        if (auto doc = documentFor(uri))
            for (const Completion &c : doc->complete(at)) {
                json item = {{"label", c.label}, {"kind", completionKind(c.kind)}};
                if (!c.detail.empty())
                    item["detail"] = c.detail;
                items.push_back(std::move(item));
            }
        return {{"isIncomplete", false}, {"items", items}};
    }
    if (method == "textDocument/hover") {
        const std::string uri = uriOf(params);
        const Position at = positionOf(params);
        if (auto doc = documentFor(uri))
            if (auto text = doc->hover(at))
                return {{"contents", {{"kind", "markdown"}, {"value", *text}}}};
        return nullptr;
    }
    if (method == "textDocument/definition") {
        const std::string uri = uriOf(params);
        const Position at = positionOf(params);
        if (auto doc = documentFor(uri))
            if (auto range = doc->definition(at))
                return {{"uri", uri}, {"range", toJson(*range)}};
        return nullptr;
    }
    if (method == "textDocument/documentSymbol") {
        json symbols = json::array();
        if (auto doc = documentFor(uriOf(params)))
            for (const auto &s : doc->outline())
                symbols.push_back(toJson(s));
        return symbols;
    }
    throw RequestError{kMethodNotFound, "unknown method " + method};
}

void Server::notification(const std::string &method, const json &params)
{
    // exit is honoured even before initialize. Its code is 0 only if shutdown came first.
    if (method == "exit") {
        m_exit = m_shutdown ? 0 : 1;
        return;
    }
    // Before initialize, notifications are dropped (the protocol says so).
    if (!m_initialized)
        return;
    try {
        if (method == "textDocument/didOpen" || method == "textDocument/didChange") {
            const std::string uri = uriOf(params);
            std::string text;
            if (method == "textDocument/didOpen") {
                text = field(field(params, "textDocument"), "text").get<std::string>();
            } else {
                const json &changes = field(params, "contentChanges");
                // A missing or empty change list leaves the document as it was.
                if (!changes.is_array() || changes.empty())
                    return;
                // Full sync: the last change holds the whole text.
                text = field(changes.back(), "text").get<std::string>();
            }
            // didChange for a uri never opened creates the entry as well.
            OpenDocument &doc = m_documents[uri];
            // uriOf() has already required textDocument, so this lookup finds it.
            const json &td = params["textDocument"];
            doc.version = td.contains("version") && td["version"].is_number_integer() ? td["version"].get<int>()
                                                                                     : doc.version + 1;
            doc.text = std::make_shared<const std::string>(std::move(text));
            // Each edit pushes the check back by the debounce, so rapid typing leads to one check
            // of the last text.
            doc.due = std::chrono::steady_clock::now() + m_options.debounce;
        } else if (method == "textDocument/didClose") {
            const std::string uri = uriOf(params);
            // Diagnostics are cleared only for a document that was open. A check still queued or
            // running for it later finds no entry and is ignored.
            if (m_documents.erase(uri))
                publish(uri, nullptr);
        }
    } catch (const RequestError &) {
        // A notification has no reply; a faulty one is dropped.
    } catch (const json::exception &) {
    }
}

std::shared_ptr<const Document> Server::documentFor(const std::string &uri)
{
    auto it = m_documents.find(uri);
    if (it == m_documents.end())
        return nullptr;
    OpenDocument &doc = it->second;
    // A stale text within checkAtOnceBytes is checked here on run()'s thread, so the answer
    // matches what the user sees. A larger text gets the last checked Document, which is null if
    // no check has finished yet.
    if (doc.checkedVersion != doc.version && doc.text->size() <= m_options.checkAtOnceBytes) {
        doc.checked = std::make_shared<const Document>(*doc.text);
        doc.checkedVersion = doc.version;
    }
    return doc.checked;
}

void Server::reply(const json &id, const json &result)
{
    // Strings that are not valid UTF-8 are replaced on output instead of making dump() throw.
    m_send(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Server::replyError(const json &id, int code, const std::string &text)
{
    m_send(json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", text}}}}.dump(
        -1, ' ', false, json::error_handler_t::replace));
}

void Server::notify(const std::string &method, const json &params)
{
    m_send(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump(-1, ' ', false,
                                                                                 json::error_handler_t::replace));
}

} // namespace korvane::ls
