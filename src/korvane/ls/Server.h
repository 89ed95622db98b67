#pragma once
// The server loop: routes the protocol's messages to the analysis and back. Frames
// come in from any thread through post(); checks run on a worker thread, so a long
// check never holds up the replies to other requests.

#include "Analysis.h"
#include "Framing.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <deque>

namespace korvane::ls {

struct ServerOptions {
    std::chrono::milliseconds debounce{150};
    // A request on a document whose check is not done yet checks it at once when it is
    // at most this long; a longer one answers from its last check.
    std::size_t checkAtOnceBytes = 512 * 1024;
};

class Server {
public:
    using Send = std::function<void(const std::string &body)>;

    Server(Send send, ServerOptions options = {});
    ~Server();

    // From any thread: the next frame read, or the end of the input.
    void post(Frame frame);
    void postEnd();

    // Runs until "exit" or the end of the input; the process's exit status.
    int run();

private:
    struct Checked {
        std::string uri;
        int version = 0;
        std::shared_ptr<const Document> document;
    };
    struct InputEnd {};
    using Input = std::variant<Frame, Checked, InputEnd>;

    struct OpenDocument {
        std::shared_ptr<const std::string> text;
        int version = 0;
        std::shared_ptr<const Document> checked;
        int checkedVersion = -1;
        std::optional<std::chrono::steady_clock::time_point> due;   // a check is waiting
    };

    Send m_send;
    ServerOptions m_options;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Input> m_inputs;

    // The worker: the newest text of each document waiting for its check.
    struct Job {
        std::string uri;
        int version = 0;
        std::shared_ptr<const std::string> text;
    };
    std::mutex m_jobMutex;
    std::condition_variable m_jobWake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::thread m_worker;

    std::map<std::string, OpenDocument> m_documents;
    bool m_initialized = false;
    bool m_shutdown = false;
    std::optional<int> m_exit;

    void work();
    void handle(const Frame &frame);
    void handle(const Checked &checked);
    void message(const nlohmann::json &msg);
    void notification(const std::string &method, const nlohmann::json &params);
    nlohmann::json request(const std::string &method, const nlohmann::json &params);
    void startDueChecks();
    void publish(const std::string &uri, const Document *document);
    std::shared_ptr<const Document> documentFor(const std::string &uri);

    void reply(const nlohmann::json &id, const nlohmann::json &result);
    void replyError(const nlohmann::json &id, int code, const std::string &text);
    void notify(const std::string &method, const nlohmann::json &params);
};

} // namespace korvane::ls
