// HTTP requests the application has the SDK carry out: run for real, beside the worker.
#include "server.h"

#include "core_events_generated.h"
#include "data_events_generated.h"
#include "dispatcher.h"
#include "http_request.h"
#include "server_replies.h"
#include "server_support.h"

namespace stand_in {

using namespace replies;

std::vector<Outgoing> Server::http(const Request& request)
{
    std::vector<Outgoing> answers;
    const auto* event = verifiedRoot<qv::CreateHttpCommonRequestEvent>(request);
    if (event == nullptr) {
        answers.push_back(textMessage("The stand-in SDK cannot read the HTTP request"));
        return answers;
    }
    HttpCall call;
    call.url = str(event->fullUrl());
    call.method = static_cast<int32_t>(event->httpMethod());
    call.hasBody = event->content() != nullptr;
    call.body = str(event->content());
    call.contentType = str(event->contentType());
    if (event->httpHeaders() != nullptr) {
        for (const auto* header : *event->httpHeaders()) {
            if (header != nullptr)
                call.headers.emplace_back(str(header->tag()), str(header->value()));
        }
    }
    // The exchange may take seconds: it runs beside the worker, and its answer goes to
    // the request's own port from there.
    const int64_t port = request.port;
    const bool sync = request.sync;
    Engine* engine = &m_engine;
    m_engine.runBeside([engine, port, sync, call = std::move(call)] {
        const HttpOutcome outcome = performHttp(call);
        auto message = httpResult(outcome);
        if (sync)
            engine->postTo(port, std::move(message));
        else
            engine->post(std::move(message));
    });
    return answers;
}

} // namespace stand_in
