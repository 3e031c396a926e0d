#include "platform/engine/http/network_facility.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/engine/debug_log.h"
#include "platform/engine/exception.h"

namespace Vexel::Http {

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void RunCompletion(const Completion& onDone, const Response& response) {
    if (!onDone) return;
    try {
        onDone(response);
    } catch (...) {
        Debug::LogException(std::current_exception());
    }
}

struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::shared_ptr<Operation> op;
    Completion onDone;
    std::string received;
    bool tooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    Transfer(std::shared_ptr<Operation> operation, Completion completion)
        : easy(curl_easy_init()), op(std::move(operation)), onDone(std::move(completion)) {}
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        curl_slist_free_all(headers);
        if (easy) curl_easy_cleanup(easy);
    }
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (n > t->op->request().maxResponseBytes - t->received.size()) {
        // Taking less than offered ends the transfer here, before the rest
        // of an oversized answer is read, let alone held.
        t->tooLarge = true;
        return 0;
    }
    t->received.append(data, n);
    return n;
}

int OnProgress(void* user, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
               curl_off_t upNow) {
    auto fraction = [](curl_off_t now, curl_off_t total) {
        return total > 0 ? static_cast<double>(now) / static_cast<double>(total) : 0.0;
    };
    static_cast<Transfer*>(user)->op->ReportProgress(fraction(upNow, upTotal),
                                                     fraction(downNow, downTotal));
    return 0;
}

// Every option here either shapes the request or keeps it safe; a refusal of any
// of them means the request is not sent.
bool Configure(Transfer& t) {
    const Request& request = t.op->request();
    CURL* e = t.easy;
    bool ok = true;
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };

    set(curl_easy_setopt(e, CURLOPT_URL, request.url.c_str()));
    set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, 32L));
    set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer));
    set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnData));
    set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t));
    set(curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L));
    set(curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress));
    set(curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t));
    set(curl_easy_setopt(e, CURLOPT_PRIVATE, &t));
    // An announced length over the bound fails before the body is read.
    const auto announcedBound = std::min<unsigned long long>(
        request.maxResponseBytes, std::numeric_limits<curl_off_t>::max());
    set(curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(announcedBound)));
    if (request.timeoutSeconds > 0)
        set(curl_easy_setopt(e, CURLOPT_TIMEOUT, static_cast<long>(request.timeoutSeconds)));
    if (!request.caBundlePath.empty())
        set(curl_easy_setopt(e, CURLOPT_CAINFO, request.caBundlePath.c_str()));

    const std::string& method = request.method;
    const std::string& body = request.body;
    if (method == "GET" && body.empty()) {
        set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
    } else if (method == "HEAD") {
        set(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
    } else {
        // Every other verb carries its body, an empty one as "Content-Length: 0".
        set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())));
        set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data()));
        if (method != "POST") set(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str()));
        // Left to itself the client answers a 301, 302 or 303 to a POST with a GET
        // without the body: the target gets nothing and the exchange looks like a
        // success. A body that was meant to be delivered is re-sent with its verb.
        set(curl_easy_setopt(e, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL)));
    }

    for (auto& [name, value] : request.headers) {
        // "Name;" is how an empty value is sent; "Name:" would remove the header.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        t.headers = curl_slist_append(t.headers, line.c_str());
        ok = ok && t.headers != nullptr;
    }
    // A body otherwise waits for "100 Continue", which many servers never send.
    if (!request.FindHeader("Expect")) t.headers = curl_slist_append(t.headers, "Expect:");
    set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers));
    return ok;
}

// Failures of the TLS layer: the handshake, the peer's certificate, or the
// trust settings themselves (a CA bundle that cannot be read).
bool IsTlsFailure(CURLcode result) {
    switch (result) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
            return true;
        default:
            return false;
    }
}

Response MakeResponse(Transfer& t, CURLcode result) {
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        return Response::TooLarge(code, t.op->request().maxResponseBytes);
    Response r;
    r.responseCode = code;
    r.body = std::move(t.received);
    if (result != CURLE_OK) {
        r.isNetworkError = true;
        r.isTlsError = IsTlsFailure(result);
        r.error = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(result);
    } else if (code >= 400) {
        r.isHttpError = true;
        r.error = "HTTP status " + std::to_string(code);
    }
    return r;
}

}  // namespace

struct NetworkFacility::Impl {
    CURLM* multi = nullptr;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers;
    // Requests refused at the start whose failure is posted; shared so that a
    // posted failure outliving the facility stays harmless.
    std::shared_ptr<size_t> failing = std::make_shared<size_t>(0);

    Impl() {
        GlobalInit();
        multi = curl_multi_init();
    }
    ~Impl() {
        // Completions that never ran are kept, neither run nor destroyed, as the
        // main loop keeps its unrun work: destroying them would destroy the
        // suspended coroutines awaiting them. Only at the end of a process.
        static auto* abandoned = new std::vector<Completion>();
        for (auto& [easy, transfer] : transfers) {
            curl_multi_remove_handle(multi, easy);
            abandoned->push_back(std::move(transfer->onDone));
        }
        transfers.clear();
        if (multi) curl_multi_cleanup(multi);
    }

    void FailLater(Tasks::MainLoop& loop, std::shared_ptr<Operation> op, Completion onDone,
                   std::string error) {
        ++*failing;
        loop.Post([failing = failing, op = std::move(op), onDone = std::move(onDone),
                   error = std::move(error)] {
            --*failing;
            Response r;
            r.isNetworkError = true;
            r.error = error;
            op->Finish(r);
            RunCompletion(onDone, op->response());
        });
    }

    void Poll() {
        if (transfers.empty()) return;
        int running = 0;
        curl_multi_perform(multi, &running);

        std::vector<std::unique_ptr<Transfer>> finished;
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            const CURLcode result = msg->data.result;
            auto it = transfers.find(easy);
            if (it == transfers.end()) continue;
            auto transfer = std::move(it->second);
            transfers.erase(it);
            curl_multi_remove_handle(multi, easy);
            transfer->op->Finish(MakeResponse(*transfer, result));
            finished.push_back(std::move(transfer));
        }
        // Completions run last: they may start new requests.
        for (auto& t : finished) RunCompletion(t->onDone, t->op->response());
    }

    void WaitForActivity(int timeoutMs) {
        if (transfers.empty()) return;
        int ready = 0;
        curl_multi_poll(multi, nullptr, 0, timeoutMs, &ready);
    }
};

NetworkFacility::NetworkFacility() : _impl(std::make_unique<Impl>()) {
    if (auto* loop = Tasks::MainLoop::TryCurrent()) Attach(*loop);
}

NetworkFacility::~NetworkFacility() {
    // A loop that is no longer current has gone with its player, pollers and all.
    if (_loop && Tasks::MainLoop::TryCurrent() == _loop) _loop->RemovePoller(this);
}

void NetworkFacility::Attach(Tasks::MainLoop& loop) {
    // Idempotent, and cheap enough for every Send: whichever loop is current
    // polls this facility exactly once per update phase.
    loop.RemovePoller(this);
    loop.AddPoller(this);
    _loop = &loop;
}

std::shared_ptr<Operation> NetworkFacility::Send(Request request, Completion onDone) {
    ValidateRequest(request);
    auto& loop = Tasks::MainLoop::Current();
    Attach(loop);
    auto op = std::make_shared<Operation>(std::move(request));
    if (!_impl->multi) {
        _impl->FailLater(loop, op, std::move(onDone), "The HTTP client could not be initialised");
        return op;
    }
    auto transfer = std::make_unique<Transfer>(op, std::move(onDone));
    if (!transfer->easy || !Configure(*transfer)) {
        _impl->FailLater(loop, op, std::move(transfer->onDone),
                         "The request could not be prepared");
        return op;
    }
    CURL* easy = transfer->easy;
    if (curl_multi_add_handle(_impl->multi, easy) != CURLM_OK) {
        _impl->FailLater(loop, op, std::move(transfer->onDone), "The request could not be started");
        return op;
    }
    _impl->transfers.emplace(easy, std::move(transfer));
    return op;
}

void NetworkFacility::WaitForActivity(std::chrono::milliseconds timeout) {
    _impl->WaitForActivity(static_cast<int>(timeout.count()));
}

size_t NetworkFacility::InFlight() const {
    return _impl->transfers.size() + *_impl->failing;
}

void NetworkFacility::Poll() {
    _impl->Poll();
}

}  // namespace Vexel::Http
