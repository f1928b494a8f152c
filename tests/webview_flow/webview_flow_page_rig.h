#pragma once

// The rig of the flow's web page in a real web engine (webview_flow_page_*_test.cpp, one program):
// the loopback sites, the page's holders over fakes, and what the tests read off the page. The
// web engine's environment and the application are set up once for the program, in
// webview_flow_page_rig.cpp.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <httplib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>

#include <csignal>
#include <random>

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/features/popup/popup_service.h"
#include "app/route/navigator.h"
#include "bloc/manual_clock.h"
#include "pym_ui/press_guard.h"
#include "pym_ui/pym_buttons.h"
#include "webview_flow/ascii_host.h"
#include "webview_flow/core/redirect.h"
#include "webview_flow/page/certificate_policy.h"
#include "webview_flow/page/flow_web_page.h"
#include "webview_flow/page/loading_cover.h"
#include "webview_flow/page/web_engine_controller.h"
#include "webview_flow/page/web_engine_environment.h"
#include "token_identity_stub/token_identity_stub.h"
#include "webview_flow/page/webview_flow_page.h"
#include "webview_flow_test_tokens.h"

#include "flow_fakes.h"
#include "flow_page_helpers.h"
#include "support/keyboard_walk.h"
#include "support/patience.h"
#include "test_certificates.h"

namespace webview_flow::test {

using test_support::kQuietWindow;
using test_support::kWaitLimit;
using namespace std::chrono_literals;

// Two loopback servers: the configured origin (sign-in page, dashboard) and a foreign one.
class LoopbackSites
{
public:
    LoopbackSites()
    {
        const auto page = [](const std::string& body, const std::string& more = "") {
            return "<!doctype html><html><body><p>" + body + "</p>" + more + "<script>"
                   "function go(){ window.appHandlers.callHandler('logout').then(function(a){"
                   "document.title = 'answered ' + JSON.stringify(a); }); }"
                   "if (window.appHandlers) go(); else window.addEventListener('appHandlersReady', go);"
                   "</script></body></html>";
        };
        trusted.Get("/login", [page](const httplib::Request&, httplib::Response& response) {
            response.set_content(page("sign in"), "text/html");
        });
        trusted.Get("/plain", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("a statement", "text/plain");
        });
        trusted.Get("/picture.svg", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>", "image/svg+xml");
        });
        trusted.Get("/expired", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!doctype html><title>expired</title><p>Your sign-in has expired.</p>", "text/html");
        });
        // never kept by the engine, so every visit asks the server (which may be "down")
        trusted.Get("/index.html", [this](const httplib::Request& request, httplib::Response& response) {
            ++dashboardVisits;
            while (dashboardHeld)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            response.set_header("Cache-Control", "no-store");
            // the bank's own page in place of the dashboard (a sign-in that expired)
            if (dashboardElsewhere) {
                response.set_redirect("/expired", 302);
                return;
            }
            // a gateway's cookie check: the first request is sent on to itself, with a cookie
            if (dashboardGate && request.get_header_value("Cookie").find("gate=passed") == std::string::npos) {
                response.set_header("Set-Cookie", "gate=passed; Path=/");
                response.set_redirect(request.target, 302);
                return;
            }
            if (dashboardDown) {
                response.status = 503;
                if (dashboardDownWithPage)
                    response.set_content("<!doctype html><title>maintenance</title><p>back soon</p>", "text/html");
                return;
            }
            // a part of the page that the bank holds ("/held"): the document came, its load goes on
            response.set_content(dashboardPartHeld ? "<!doctype html><title>dashboard</title><p>dashboard</p><img src=\"/held\">"
                                                   : "<!doctype html><title>dashboard</title><p>dashboard</p>",
                                 "text/html");
        });
        // a form of the dashboard sent to the dashboard's own address: the bank refuses it
        // with a page of its own
        trusted.Post("/index.html", [this](const httplib::Request&, httplib::Response& response) {
            ++posts;
            response.status = 401;
            response.set_content("<!doctype html><title>refused by the bank</title>", "text/html");
        });
        // a form's answer that sends the browser on to its result page ("?next=")
        trusted.Post("/prg", [this](const httplib::Request& request, httplib::Response& response) {
            ++posts;
            response.set_redirect(request.get_param_value("next"), 303);
        });
        // an HTTP error: "?code=413" without a body, for which the engine has a page of its
        // own, or with "&body=1" the server's own page; a POST to it answers the same
        const auto status = [this](const httplib::Request& request, httplib::Response& response) {
            if (request.method == "GET")
                ++statusVisits;
            response.status = std::stoi(request.get_param_value("code"));
            if (request.has_param("body"))
                response.set_content("<!doctype html><title>the server's own page</title>", "text/html");
        };
        trusted.Get("/status", status);
        trusted.Post("/status", status);
        // A hop of a redirect chain: "?code=" is the redirect's status, "?to=" where it leads; a
        // POST to it is counted with the forms' posts.
        const auto hop = [this](const httplib::Request& request, httplib::Response& response) {
            if (request.method == "POST")
                ++posts;
            response.set_redirect(request.get_param_value("to"), std::stoi(request.get_param_value("code")));
        };
        trusted.Get("/hop", hop);
        trusted.Post("/hop", hop);
        // A form's result page, asked for with a GET, or with the form's POST where a redirect
        // kept it (307, 308): "?code=" makes it an HTTP error without a page.
        const auto result = [this](const httplib::Request& request, httplib::Response& response) {
            ++(request.method == "POST" ? resultPosts : resultGets);
            if (request.has_param("code")) {
                response.status = std::stoi(request.get_param_value("code"));
                return;
            }
            response.set_content("<!doctype html><title>/result</title><p>result</p>", "text/html");
        };
        trusted.Get("/result", result);
        trusted.Post("/result", result);
        trusted.set_payload_max_length(64 * 1024); // a bigger form gets 413 without a body
        trusted.Get("/speaks", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!doctype html><title>speaks</title><script>console.warn('the page speaks');</script>",
                                 "text/html");
        });
        trusted.Get("/help", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!doctype html><title>/help</title><input id='field'>", "text/html");
        });
        // Two forms, the identity server's sign-in and the dashboard's change PIN, each posted
        // to its own address or, with "?to=", to another. Every POST is counted, and answered
        // with `postStatus`: with the server's own page when `postAnswersPage`.
        for (const char* path : {"/signin", "/pin"}) {
            trusted.Get(path, [this, path](const httplib::Request& request, httplib::Response& response) {
                if (std::string_view(path) == "/pin")
                    ++pinVisits;
                std::this_thread::sleep_for(std::chrono::milliseconds(formDelayMs));
                response.set_header("Cache-Control", "no-store");
                // "?big=1": the field has the keyboard at once, and the form's button fills the page
                const bool big = request.has_param("big");
                response.set_content(std::string("<!doctype html><title>") + path + "</title><form method=post>"
                                         + (big ? "<input id='field' name=pin autofocus>"
                                                  "<button style='position:fixed;inset:0'>Sign in</button>"
                                                : "<input id='field' name=pin>")
                                         + "</form>"
                                         // "?img=": a picture, whose coming ends the page's load
                                         + (request.has_param("img") ? "<img src='" + request.get_param_value("img") + "'>"
                                                                     : std::string())
                                         + "<script>"
                                           "const to = new URLSearchParams(location.search).get('to');"
                                           "if (to) document.forms[0].action = to;</script>",
                                     "text/html");
            });
            trusted.Post(path, [this](const httplib::Request&, httplib::Response& response) {
                ++posts;
                response.status = postStatus;
                if (postAnswersPage)
                    response.set_content("<!doctype html><title>Wrong PIN: 4 tries left</title>", "text/html");
            });
        }
        foreign.Get("/ad", [page](const httplib::Request&, httplib::Response& response) {
            response.set_content(page("another site"), "text/html");
        });
        // Another site's page whose load never ends: its picture ("?img=") never comes. Its
        // scripts run all the same, and once it shows it goes on to "?to=", if given.
        foreign.Get("/slow", [page](const httplib::Request& request, httplib::Response& response) {
            std::string more = "<img src='" + request.get_param_value("img") + "'>";
            if (request.has_param("to"))
                more += "<script>setTimeout(function () { location.href = "
                        + nlohmann::json(request.get_param_value("to")).dump() + "; }, 0);</script>";
            response.set_content(page("another site, still loading", more), "text/html");
        });
        // a page of the configured site that is answered only once `held` is let go
        trusted.Get("/held", [this, page](const httplib::Request&, httplib::Response& response) {
            ++heldVisits;
            while (held)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            response.set_header("Cache-Control", "no-store");
            response.set_content(page("held"), "text/html");
        });
        // On both sites: a server redirect to "to", and a page that goes there by script. The
        // foreign site's "/then" goes to "first", and half a second later to "second".
        for (httplib::Server* site : {&trusted, &foreign}) {
            const auto bounce = [](const httplib::Request& request, httplib::Response& response) {
                response.set_redirect(request.get_param_value("to"), 302);
            };
            site->Get("/bounce", bounce);
            site->Post("/bounce", bounce);
            // a redirect to itself, without end
            site->Get("/loop", [](const httplib::Request&, httplib::Response& response) {
                response.set_redirect("/loop", 302);
            });
            // A link to "?to=" that fills the page and sends the whole window there (from a
            // frame too); a click on it is counted.
            site->Get("/link", [](const httplib::Request& request, httplib::Response& response) {
                response.set_content("<!doctype html><title>link</title><a target=_top href='"
                                         + request.get_param_value("to")
                                         + "' onclick=\"navigator.sendBeacon('/clicked')\" style='position:fixed;inset:0'>go</a>",
                                     "text/html");
            });
            site->Post("/clicked", [this](const httplib::Request&, httplib::Response&) { ++linkClicks; });
            site->Get("/go", [](const httplib::Request&, httplib::Response& response) {
                response.set_content("<!doctype html><script>"
                                     "location.href = new URLSearchParams(location.search).get('to');"
                                     "</script>",
                                     "text/html");
            });
        }
        trusted.Get("/form", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!doctype html><form method=post action=/post><input type=hidden name=to></form>"
                                 "<script>const form = document.forms[0];"
                                 "form.to.value = new URLSearchParams(location.search).get('to'); form.submit();"
                                 "</script>",
                                 "text/html");
        });
        trusted.Post("/post", [](const httplib::Request& request, httplib::Response& response) {
            response.set_redirect(request.get_param_value("to"), 302);
        });
        // a form posted to its own address, whose answer comes only once `postHeld` is let go:
        // a redirect to "?to="
        trusted.Get("/heldpost", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            response.set_content("<!doctype html><title>/heldpost</title><form method=post><input name=pin></form>",
                                 "text/html");
        });
        trusted.Post("/heldpost", [this](const httplib::Request& request, httplib::Response& response) {
            ++heldPosts;
            while (postHeld)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            response.set_redirect(request.get_param_value("to"), 302);
        });
        // A configured page whose form is posted to "/ownpost" (its own address, where it stands
        // there); the answer, at that address, is the configured page again, holding another
        // site's sandboxed frame that sends the whole window to "?to=" while the answer is parsed.
        trusted.Get("/ownpost", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            response.set_content("<!doctype html><title>/ownpost</title><form method=post><input name=pin></form>"
                                 "<script>document.forms[0].action = location.pathname + location.search;</script>",
                                 "text/html");
        });
        trusted.Post("/ownpost", [](const httplib::Request& request, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            const std::string to = QUrl::toPercentEncoding(QString::fromStdString(request.get_param_value("to"))).toStdString();
            response.set_content("<!doctype html><title>answer</title>"
                                 "<iframe sandbox='allow-scripts allow-top-navigation' srcdoc=\"<script>"
                                 "top.location.href = decodeURIComponent('" + to + "');</script>\"></iframe>",
                                 "text/html");
        });
        // The identity server's sign-in page, whose form is posted to its own address ("/formpost"),
        // and the answer there: its page that sends its own form to "?to=" while it is parsed (the
        // redirect address, with the code as the form's field).
        trusted.Get("/formpost", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            response.set_content("<!doctype html><title>/formpost</title><form method=post><input name=pin></form>"
                                 "<script>document.forms[0].action = location.pathname + location.search;</script>",
                                 "text/html");
        });
        trusted.Post("/formpost", [](const httplib::Request& request, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            response.set_content("<!doctype html><title>signing in</title><form method=post action='"
                                     + request.get_param_value("to")
                                     + "'><input type=hidden name=code value=good></form>"
                                       "<script>document.forms[0].submit();</script>",
                                 "text/html");
        });
        // answers that bring no page: no content, and a file to download
        const auto noContent = [](const httplib::Request&, httplib::Response& response) { response.status = 204; };
        trusted.Get("/nocontent", noContent);
        trusted.Post("/nocontent", noContent);
        trusted.Get("/download", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Content-Disposition", "attachment; filename=codes.txt");
            response.set_content("codes", "application/octet-stream");
        });
        foreign.Get("/then", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!doctype html><script>const q = new URLSearchParams(location.search);"
                                 "location.href = q.get('first');"
                                 "setTimeout(function () { location.href = q.get('second'); }, 500);"
                                 "</script>",
                                 "text/html");
        });
        // On both sites: a page whose script, once it has loaded, opens each box a script has:
        // an alert, a confirm twice, a prompt, then an alert that tells the answers it got; and
        // last a sandboxed frame of its own, whose origin names no site, alerts.
        for (httplib::Server* site : {&trusted, &foreign}) {
            site->Get("/dialogs", [](const httplib::Request&, httplib::Response& response) {
                response.set_content("<!doctype html><title>dialogs</title><script>"
                                     "addEventListener('load', function () { setTimeout(function () {"
                                     " alert('<b>Note</b> & more\\nsecond line');"
                                     " const yes = confirm('Go on?'); const no = confirm('Go on?');"
                                     " const name = prompt('Your <i>name</i>?', '<i>default</i>');"
                                     " alert('answers ' + JSON.stringify([yes, no, name]));"
                                     " const frame = document.createElement('iframe');"
                                     " frame.sandbox = 'allow-scripts allow-modals';"
                                     " frame.srcdoc = '<script>alert(\"sandboxed\")<\\/script>';"
                                     " document.body.appendChild(frame);"
                                     "}, 0); });</script>",
                                     "text/html");
            });
        }
        // On both sites: a page that a button fills (a press on it is counted with the links'
        // clicks), whose script runs "?js=" after "?ms=" milliseconds (none: as it is parsed); with
        // "?img=" a picture of that address, whose coming ends the page's load, and with "?frame=" a
        // frame of that address.
        for (httplib::Server* site : {&trusted, &foreign}) {
            site->Get("/ran", [this](const httplib::Request&, httplib::Response& response) {
                ++scriptsRan;
                response.status = 204;
            });
            site->Get("/box", [](const httplib::Request& request, httplib::Response& response) {
                response.set_header("Cache-Control", "no-store");
                std::string page = "<!doctype html><title>box</title><body><button autofocus style='position:fixed;inset:0'"
                                   " onclick=\"fetch('/clicked', {method: 'POST'})\">page</button>";
                if (request.has_param("frame"))
                    page += "<iframe src='" + request.get_param_value("frame") + "'></iframe>";
                const std::string js = request.get_param_value("js");
                page += request.has_param("ms")
                    ? "<script>setTimeout(function () { " + js + " }, " + request.get_param_value("ms") + ");</script>"
                    : "<script>" + js + "</script>";
                if (request.has_param("img"))
                    page += "<img src='" + request.get_param_value("img") + "'>";
                response.set_content(page + "</body>", "text/html");
            });
        }
        // a page of the configured site that another site's frame ("?src=") fills
        trusted.Get("/framed", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content("<!doctype html><title>framed</title><iframe src='" + request.get_param_value("src")
                                     + "' style='position:fixed;inset:0;width:100%;height:100%;border:0'></iframe>",
                                 "text/html");
        });
        // Every request of the redirect address, in any spelling the server reads as its path.
        trusted.Get(R"(/.*[Oo][Pp][Ee][Nn][Ii][Dd][Rr][Ee][Dd][Ii][Rr][Ee][Cc][Tt][Uu][Rr][Ii].*)", [this](const httplib::Request&, httplib::Response& response) {
            ++redirectRequests;
            response.set_content("<!doctype html><title>the redirect address loaded</title>", "text/html");
        });
        // A page that tries to go somewhere by each way a document has, each to an address of
        // its own: "parse" a script while the page is parsed, "form" a form ("formMethod" post
        // or get) the page's script sends while the page is parsed, "meta" a meta refresh after
        // "metaDelay" seconds, "frame" a sandboxed frame (allowed to navigate the whole window),
        // "link" a link the page clicks once it has loaded, "onload" a script once it has loaded;
        // and half a second after it has loaded, "later" by the way "laterBy" names: "meta",
        // "frame" or "script". An engine that refuses a navigation the page started while it is
        // parsed stops the page's load, and a new navigation takes the place of a meta refresh
        // still to come: a second try comes from the loaded page.
        for (httplib::Server* site : {&trusted, &foreign}) {
            site->Get("/tries", [](const httplib::Request& request, httplib::Response& response) {
                const auto literal = [&](const char* name) {
                    return nlohmann::json(request.get_param_value(name)).dump();
                };
                // a sandboxed frame whose script, while its page is parsed, sends the whole window on
                const auto frame = [](const std::string& to) {
                    return "<iframe sandbox='allow-scripts allow-top-navigation' srcdoc=\"<script>top.location.href = "
                           "decodeURIComponent('"
                        + QUrl::toPercentEncoding(QString::fromStdString(to)).toStdString() + "');</script>\"></iframe>";
                };
                std::string page = "<!doctype html><html><head><title>tries</title>";
                // "mark": a timer the page set before its tries says that its scripts go on
                if (request.has_param("mark"))
                    page += "<script>setTimeout(function () { document.documentElement.dataset.timer = 'ran'; }, 100);"
                            "</script>";
                if (request.has_param("meta"))
                    page += "<meta http-equiv=refresh content='" + request.get_param_value("metaDelay") + ";url="
                            + request.get_param_value("meta") + "'>";
                page += "</head><body>";
                if (request.has_param("parse"))
                    page += "<script>location.href = " + literal("parse") + ";</script>";
                if (request.has_param("form"))
                    page += "<form method=" + request.get_param_value("formMethod") + " action='"
                            + request.get_param_value("form")
                            + "'><input type=hidden name=x value=1></form><script>document.forms[0].submit();</script>";
                if (request.has_param("frame"))
                    page += frame(request.get_param_value("frame"));
                if (request.has_param("link"))
                    page += "<a id=link href='" + request.get_param_value("link")
                            + "'>go</a><script>addEventListener('load', function () {"
                              " document.getElementById('link').click(); });</script>";
                if (request.has_param("onload"))
                    page += "<script>addEventListener('load', function () { location.href = " + literal("onload")
                            + "; });</script>";
                if (request.has_param("later")) {
                    const std::string by = request.get_param_value("laterBy");
                    std::string then;
                    if (by == "meta")
                        then = "var m = document.createElement('meta'); m.httpEquiv = 'refresh';"
                               " m.content = '0;url=' + " + literal("later") + "; document.head.appendChild(m);";
                    else if (by == "frame")
                        then = "document.body.insertAdjacentHTML('beforeend', " + nlohmann::json(frame(request.get_param_value("later"))).dump() + ");";
                    else
                        then = "location.href = " + literal("later") + ";";
                    page += "<script>addEventListener('load', function () { setTimeout(function () { " + then
                            + " }, 500); });</script>";
                }
                // and its last script that it was parsed to its end
                if (request.has_param("mark"))
                    page += "<script>document.title = 'parsed to the end';</script>";
                response.set_content(page + "</body></html>", "text/html");
            });
            site->Get("/script", [](const httplib::Request& request, httplib::Response& response) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(request.get_param_value("wait"))));
                response.set_content("", "text/javascript");
            });
        }
        // Another site's page whose load never ends (its picture "?img=" never comes): half a
        // second after it shows it steps back in the history, and 300 ms later sends the window
        // to "?to=" by script, or with "?by=meta" by a meta refresh.
        foreign.Get("/back", [](const httplib::Request& request, httplib::Response& response) {
            const std::string to = nlohmann::json(request.get_param_value("to")).dump();
            const std::string then = request.get_param_value("by") == "meta"
                ? "var m = document.createElement('meta'); m.httpEquiv = 'refresh'; m.content = '0;url=' + " + to
                    + "; document.head.appendChild(m);"
                : "location.href = " + to + ";";
            response.set_content("<!doctype html><html><head><title>back</title></head><body><img src='"
                                     + request.get_param_value("img")
                                     + "'><script>setTimeout(function () { history.back(); setTimeout(function () { " + then
                                     + " }, 300); }, 500);</script></body></html>",
                                 "text/html");
        });
        // A sign-in page whose server keeps a session: the first visit shows the page, every
        // later one (the session exists) redirects to "?to=".
        trusted.Get("/session", [this](const httplib::Request& request, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            if (sessionVisits++ > 0) {
                response.set_redirect(request.get_param_value("to"), 302);
                return;
            }
            response.set_content("<!doctype html><title>session</title><p>sign in</p>", "text/html");
        });
        // Another site's page (an identity provider the bank signs in through) that posts its
        // answer to the bank's "?action=" with "to" as the form's field.
        foreign.Get("/postback", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content("<!doctype html><form method=post action='" + request.get_param_value("action")
                                     + "'><input type=hidden name=to></form><script>const form = document.forms[0];"
                                       "form.to.value = new URLSearchParams(location.search).get('to'); form.submit();</script>",
                                 "text/html");
        });
        trustedPort = trusted.bind_to_any_port("127.0.0.1");
        foreignPort = foreign.bind_to_any_port("127.0.0.1");
        threads.emplace_back([this] { trusted.listen_after_bind(); });
        threads.emplace_back([this] { foreign.listen_after_bind(); });
    }
    ~LoopbackSites()
    {
        held = false;
        postHeld = false;
        dashboardHeld = false;
        trusted.stop();
        foreign.stop();
        for (auto& thread : threads)
            thread.join();
    }
    std::string trustedUrl(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(trustedPort) + path;
    }
    std::string foreignUrl(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(foreignPort) + path;
    }

    // The same sites by name: the configured site and the bank's redirect address are on
    // "id.bank.example", the other site on "other.example".
    std::string trustedNamed(const std::string& path) const
    {
        return "http://id.bank.example:" + std::to_string(trustedPort) + path;
    }
    std::string foreignNamed(const std::string& path) const
    {
        return "http://other.example:" + std::to_string(foreignPort) + path;
    }

    httplib::Server trusted;
    httplib::Server foreign;
    std::atomic<int> redirectRequests{0}; // of the redirect address's path, in any spelling
    std::atomic<int> sessionVisits{0};    // of "/session"
    std::atomic<bool> dashboardDown{false};
    std::atomic<bool> dashboardDownWithPage{false}; // its 503 comes with the bank's page
    std::atomic<int> dashboardVisits{0};
    std::atomic<bool> dashboardGate{false}; // the dashboard's first request is sent on to itself
    std::atomic<bool> dashboardElsewhere{false}; // the dashboard's address leads to "/expired"
    std::atomic<int> statusVisits{0}; // GETs of "/status"
    std::atomic<int> posts{0};
    std::atomic<int> resultPosts{0}; // POSTs of "/result"
    std::atomic<int> resultGets{0};
    std::atomic<int> postStatus{500};
    std::atomic<bool> postAnswersPage{false};
    std::atomic<int> formDelayMs{0}; // before the server answers for a form's page
    std::atomic<bool> held{false};   // "/held" waits for its answer
    std::atomic<int> heldVisits{0};  // of "/held"
    std::atomic<bool> postHeld{false}; // "/heldpost" waits for its answer
    std::atomic<int> heldPosts{0};     // of "/heldpost"
    std::atomic<int> linkClicks{0}; // on "/link", of either site
    std::atomic<int> scriptsRan{0}; // GETs of "/ran", of either site: a page's script says it runs
    std::atomic<bool> dashboardHeld{false}; // the dashboard's page, once asked for, waits for its answer
    std::atomic<bool> dashboardPartHeld{false}; // the dashboard's page holds a picture of "/held"
    std::atomic<int> pinVisits{0};          // of the change-PIN page "/pin"
    int trustedPort = 0;
    int foreignPort = 0;
    std::vector<std::thread> threads;
};

inline QString withParameter(const std::string& address, const char* name, const std::string& value)
{
    return QString::fromStdString(address) + "?" + name + "=" + QUrl::toPercentEncoding(QString::fromStdString(value));
}

// The address of a site's "/box" page ("base" is the site's "/box") with the given parameters.
inline QUrl boxPage(const std::string& base, std::initializer_list<std::pair<const char*, std::string>> parameters)
{
    QString query;
    for (const auto& [name, value] : parameters)
        query += (query.isEmpty() ? "" : "&") + QString::fromLatin1(name) + "="
                 + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(value)));
    return QUrl(QString::fromStdString(base) + "?" + query);
}

// Hands every page of the flow to `take`: those there now, and each one made later (the
// dashboard's page, a page over it), from the event loop once it is made, before the engine says
// anything of it.
class FlowPagesWatch final : public QObject
{
public:
    FlowPagesWatch(WebviewFlowPage& page, std::function<void(FlowWebPage*)> take)
        : QObject(&page)
        , m_take(std::move(take))
    {
        for (auto* web : page.findChildren<FlowWebPage*>(Qt::FindDirectChildrenOnly))
            m_take(web);
        page.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            QPointer<QObject> child(static_cast<QChildEvent*>(event)->child());
            QTimer::singleShot(0, this, [this, child] {
                if (auto* web = qobject_cast<FlowWebPage*>(child.data()))
                    m_take(web);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(FlowWebPage*)> m_take;
};

// Keeps the path of every load the engine says has started on the flow's pages, in `started`.
inline void recordStarts(WebviewFlowPage& page, QStringList& started)
{
    new FlowPagesWatch(page, [&page, &started](FlowWebPage* web) {
        QObject::connect(web, &QWebEnginePage::loadingChanged, &page, [&started](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                started << info.url().path();
        });
    });
}

// A page's script that first tells its server that it runs (a request of "/ran", counted in
// `scriptsRan`), then runs `script`: the test waits for a script that never ends to have begun,
// however long a busy machine takes to get there, and asks the document only then.
inline std::string sayingItRuns(const std::string& script)
{
    return "var ran = new XMLHttpRequest(); ran.open('GET', '/ran', false); ran.send(); " + script;
}

// The flow's web page and its controller over the loopback sites, the first one configured.
// "logout" counts the calls it answers; a picture of the hanging site never comes.
struct BridgeRig
{
    BridgeRig()
        : page(&profile, QString::fromStdString(sites.trustedUrl("/OpenIdRedirectUri")), CertificatePolicy(QString()),
               web_address::OriginPolicy({sites.trustedUrl("/login")}))
        , controller(&page, {sites.trustedUrl("/login")})
    {
        controller.addJavaScriptHandler("logout", [this](const nlohmann::json&) {
            ++logouts;
            return nlohmann::json(nullptr);
        });
    }

    // The value of `expression` in the document that holds the main frame now.
    QVariant valueOf(const QString& expression)
    {
        std::optional<QVariant> value;
        page.runJavaScript(expression, [&](const QVariant& answer) { value = answer; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return value.has_value(); }, kWaitLimit));
        return value.value_or(QVariant());
    }
    bool load(const std::string& address)
    {
        QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
        page.load(QUrl(QString::fromStdString(address)));
        return finished.wait(kWaitLimit) && finished.at(0).at(0).toBool();
    }
    // Waits until the document of `port`'s site holds the main frame.
    bool shows(int port)
    {
        return QTest::qWaitFor([&] { return valueOf(QStringLiteral("location.port")).toInt() == port; }, kWaitLimit);
    }
    // The answer the document on screen gets when it calls "logout": "null", or "undefined"
    // for none.
    std::string answer()
    {
        page.runJavaScript(QStringLiteral("document.title = 'asking'; go();"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return page.title().startsWith("answered"); }, kWaitLimit));
        return page.title().mid(QStringLiteral("answered ").size()).toStdString();
    }
    // Whether the flow's script ran in the document on screen (and there, not elsewhere).
    bool scriptRuns()
    {
        std::optional<bool> ran;
        valueOf(QStringLiteral("delete document.documentElement.dataset.given"));
        controller.evaluateJavascript("document.documentElement.dataset.given = '123456';",
                                      [&](bool answer) { ran = answer; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return ran.has_value(); }, kWaitLimit));
        const bool given = valueOf(QStringLiteral("document.documentElement.dataset.given")).toString() == "123456";
        EXPECT_EQ(ran.value_or(!given), given);
        return given;
    }
    std::string slowForeignPage(const std::string& more = "")
    {
        return withParameter(sites.foreignUrl("/slow"), "img", hanging.url("/picture.png")).toStdString() + more;
    }

    LoopbackSites sites;
    HangingSite hanging;
    QWebEngineProfile profile;
    FlowWebPage page;
    WebEngineController controller;
    int logouts = 0;
};

// Texts that say what the page was told: the kind of failure, its HTTP status, and where the
// way back leads.
const char* const kFailureKinds[] = {"unreachable", "untrusted",       "http",          "noAnswer",
                                     "stopped",     "badAddress",      "pageStopped",   "stoppedAnswered",
                                     "notResponding", "oneTimeUsed",    "dashboardElsewhere"};

inline LoadFailureTexts describedFailure(const LoadFailure& failure, bool signedIn)
{
    const auto kind = QLatin1String(kFailureKinds[static_cast<int>(failure.kind)]);
    const int number = failure.kind == LoadFailure::Kind::badAddress ? failure.engineError : failure.httpStatus;
    return {QStringLiteral("Not loaded"), QStringLiteral("%1 %2").arg(kind).arg(number),
            QStringLiteral("Retry"), signedIn ? QStringLiteral("To the dashboard") : QStringLiteral("To sign-in"),
            QStringLiteral("Log out"), QStringLiteral("sign in again")};
}

// The page's holders over fakes, against the loopback sites: the sign-in page first, the
// dashboard after a redirect.
struct FlowRig
{
    explicit FlowRig(std::optional<authentication::UserIdentifier> user = std::nullopt)
    {
        authentication::LoginResultEntity entity;
        entity.text = "otp-1";
        entity.user = authentication::UserIdentifier{"demobank", "10004"};
        repository.loginAnswer = entity;
        redirectUri = sites.trustedUrl("/OpenIdRedirectUri");

        AuthenticationBlocServices services;
        services.activateWithToken = std::make_shared<authentication::ActivateWithToken>(repository);
        services.loginWithToken = std::make_shared<authentication::LoginWithToken>(repository);
        services.logout = [this] { ++logouts; };
        services.authService = authService;
        services.otpSource = std::make_shared<FedOtpCodeSource>();
        services.clock = &clock;
        services.redirectUri = redirectUri;

        args.authUrl = sites.trustedUrl("/login");
        args.dashboardUrl = sites.trustedUrl("/index.html?type=oneshot&loginotp={otp}&userId={userId}");
        args.changePinUrl = sites.trustedUrl("/pin?t={access_token}");
        args.redirectUri = redirectUri;
        args.authBloc = std::make_shared<AuthenticationBloc>(services, std::move(user));
        args.authService = authService;
        args.registerBiometric = [this](const std::function<void(bool)>&) { ++biometricQuestions; };
        args.describeLoadFailure = describedFailure;
        args.clock = &clock;
        args.stopLoadingLabel = QStringLiteral("Stop");
    }

    LoopbackSites sites;
    bloc::ManualClock clock;
    test::FakeAuthRepository repository;
    std::shared_ptr<test::FakeAuthService> authService = std::make_shared<test::FakeAuthService>();
    std::string redirectUri;
    WebviewFlowRouteArgs args;
    int biometricQuestions = 0;
    int logouts = 0;
};

// Waits until the page shows `path` fully loaded.
// The value of `expression` in the document on screen, "no answer" where none came.
inline QString valueOnScreen(WebviewFlowPage& page, const QString& expression)
{
    auto value = std::make_shared<std::optional<QString>>();
    page.webPage().runJavaScript(expression, [value](const QVariant& answer) { *value = answer.toString(); });
    return QTest::qWaitFor([&] { return value->has_value(); }, kWaitLimit) ? **value : QStringLiteral("no answer");
}

inline bool loaded(WebviewFlowPage& page, const QString& path)
{
    return QTest::qWaitFor([&] { return page.webPage().url().path() == path && !page.webPage().isLoading(); }, kWaitLimit);
}

// The page's back control, found as a user of assistive technology finds it; null when there is none.
inline QWidget* backControl(WebviewFlowPage& page)
{
    for (auto* widget : page.findChildren<QWidget*>())
        if (widget->accessibleName() == QStringLiteral("back"))
            return widget;
    return nullptr;
}

inline bool backShown(WebviewFlowPage& page)
{
    QWidget* back = backControl(page);
    return back != nullptr && back->isVisible();
}

// Where the keyboard is while the user works in the web page.
inline QWidget* inThePage(WebviewFlowPage& page)
{
    auto* view = page.findChild<QWebEngineView*>();
    return view->focusProxy() ? view->focusProxy() : view;
}

// Shows the page in an active window, where the keyboard can be.
inline bool shownActive(WebviewFlowPage& page)
{
    page.resize(800, 600);
    page.show();
    page.activateWindow();
    return QTest::qWaitForWindowActive(&page);
}

// What the page says in place of the web page: its message's text, and that the web view with
// the engine's own error page is out of sight; empty while the web page shows.
inline QString failureShown(WebviewFlowPage& page)
{
    bool titled = false;
    QString message;
    for (auto* text : page.findChildren<QLabel*>()) {
        if (!text->isVisible())
            continue;
        if (text->text() == QStringLiteral("Not loaded"))
            titled = true;
        for (const char* kind : kFailureKinds)
            if (text->text().startsWith(QLatin1String(kind) + ' '))
                message = text->text();
    }
    if (!titled || page.findChild<QWebEngineView*>()->isVisible())
        return {};
    return message;
}

inline bool coverShown(WebviewFlowPage& page)
{
    auto* cover = page.findChild<LoadingCover*>();
    return cover != nullptr && cover->isVisible();
}

// How long the test lets pass on the page's clock for its short question to the document.
constexpr std::chrono::seconds kQuestionTime{5};

// Taps a kit button once its one-second guard lets a tap through again.
inline void tap(QAbstractButton* button)
{
    ASSERT_NE(button, nullptr);
    auto* kit = qobject_cast<pym_ui::KitButton*>(button);
    if (kit != nullptr)
        ASSERT_TRUE(QTest::qWaitFor([&] { return kit->tapGuard().isReady(); }, kWaitLimit));
    QTest::mouseClick(button, Qt::LeftButton);
}

inline void signInThroughTheRedirect(FlowRig& rig, WebviewFlowPage& page)
{
    const std::string token = testTokenFor("demobank", "10004");
    page.webPage().load(QUrl(QString::fromStdString(rig.redirectUri + "#access_token=" + token + "&code=c9")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.dashboardBloc().state().kind == DashboardStateKind::initialized; },
                                kWaitLimit));
}

// Shows the page in an active window and signs in from its sign-in page through the redirect,
// until the dashboard has loaded. Called within ASSERT_NO_FATAL_FAILURE.
inline void showDashboard(FlowRig& rig, WebviewFlowPage& page)
{
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    ASSERT_TRUE(loaded(page, "/index.html"));
}

// A loopback server that reads each request and closes the connection without an answer; it
// counts the POSTs it was sent.
class SilentSite
{
public:
    SilentSite()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_socket, 8) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd waiting{m_socket, POLLIN, 0};
                if (::poll(&waiting, 1, 50) <= 0)
                    continue;
                const int connection = ::accept(m_socket, nullptr, nullptr);
                if (connection < 0)
                    continue;
                pollfd reading{connection, POLLIN, 0};
                char start[5] = {};
                if (::poll(&reading, 1, 2000) > 0 && ::recv(connection, start, 4, MSG_WAITALL) == 4) {
                    if (std::string_view(start, 4) == "POST")
                        ++posts;
                    if (closing != Closing::atOnce)
                        readHead(connection);
                    ++requests;
                }
                if (closing == Closing::reset) {
                    const linger abrupt{1, 0};
                    ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
                }
                ::close(connection);
            }
        });
    }
    ~SilentSite()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_socket);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    // How a connection is closed once its request came: as soon as it began (the rest unread),
    // once its head was read (an empty answer), or with a reset.
    enum class Closing
    {
        atOnce,
        emptyAnswer,
        reset
    };
    std::atomic<Closing> closing{Closing::atOnce};
    std::atomic<int> posts{0};
    std::atomic<int> requests{0}; // that began to come
    int port = -1;

private:
    static void readHead(int connection)
    {
        std::string head;
        char chunk[512];
        pollfd reading{connection, POLLIN, 0};
        while (head.find("\r\n\r\n") == std::string::npos && ::poll(&reading, 1, 2000) > 0) {
            const auto got = ::recv(connection, chunk, sizeof chunk, 0);
            if (got <= 0)
                return;
            head.append(chunk, static_cast<std::size_t>(got));
        }
    }

    int m_socket = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The value of the form's field on screen, or "none" where the page has no such field.
inline std::string fieldValue(WebviewFlowPage& page)
{
    // held by the answer too: a document that never answers is answered for as its page goes
    const auto value = std::make_shared<std::optional<QString>>();
    page.webPage().runJavaScript(QStringLiteral("(function () { const f = document.getElementById('field');"
                                                " return f ? f.value : 'none'; })()"),
                                 [value](const QVariant& answer) { *value = answer.toString(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return value->has_value(); }, kWaitLimit));
    return value->value_or(QString()).toStdString();
}

// Types a PIN into the form on screen and sends it, as the user does.
inline void sendForm(WebviewFlowPage& page)
{
    page.webPage().runJavaScript(
        QStringLiteral("document.getElementById('field').value = '1234'; document.forms[0].submit();"));
}

// Waits until `site` has been sent `count` requests of the kind and the page still waits.
inline bool waitingFor(WebviewFlowPage& page, const std::atomic<int>& requests, int count)
{
    return QTest::qWaitFor([&] { return requests == count && page.webPage().isLoading(); }, kWaitLimit);
}

// The sign-in page of the rigs below: its form, with a field and a button that fills the page,
// is posted to "/heldpost", which answers once let go with the server's redirect to the redirect
// address, carrying a token of the test user.
inline std::string heldSignIn(const FlowRig& rig)
{
    const std::string redirect = rig.redirectUri + "#access_token=" + testTokenFor("demobank", "10004") + "&code=good";
    const std::string action = withParameter("/heldpost", "to", redirect).toStdString();
    return withParameter(rig.sites.trustedUrl("/signin"), "to", action).toStdString() + "&big=1";
}

// The web page's renderer kills the process (the engine gives its id), as a crash or the
// system's out-of-memory killer does.
inline void killRenderer(WebviewFlowPage& page)
{
    const qint64 renderer = page.webPage().renderProcessPid();
    ASSERT_GT(renderer, 0);
    QSignalSpy gone(&page.webPage(), &QWebEnginePage::renderProcessTerminated);
    ::kill(static_cast<pid_t>(renderer), SIGKILL);
    ASSERT_TRUE(gone.wait(kWaitLimit));
}

// What a box of a page's script showed: its title, the line that names the site (as shown, and
// the site in full as its tool tip says), its message and whether that is plain text, a prompt's
// text as it opened, whether the box offered to stop the page's further boxes, and whether it
// stands over the page.
struct ScriptBox
{
    std::string title;
    std::string site;
    std::string fullSite;
    // the site's line is whole within the box (its text within the line's width), and the box
    // within the screen
    bool siteFits = false;
    std::string message;
    bool plainText = false;
    std::string promptText;
    bool stopOffered = false;
    bool overThePage = false;
};

// Answers the boxes of a page's script as they open (each a nested event loop), one answer each
// in turn, and notes what each showed. Boxes past the answers are answered by `further` where
// one is given, and left open otherwise.
class ScriptBoxes
{
public:
    using Answer = std::function<void(QDialog& box)>;

    ScriptBoxes(QWidget& page, std::vector<Answer> answers, Answer further = {})
        : m_answers(std::move(answers))
        , m_further(std::move(further))
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, &page] {
            QDialog* box = nullptr;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* open = qobject_cast<ScriptDialog*>(window); open != nullptr && open->isVisible())
                    box = open;
            if (box == nullptr || box == m_last || (seen.size() >= m_answers.size() && !m_further))
                return;
            m_last = box;
            ScriptBox shown;
            shown.title = box->windowTitle().toStdString();
            if (auto* site = box->findChild<QLabel*>(QStringLiteral("site"))) {
                shown.site = site->text().toStdString();
                shown.fullSite = site->toolTip().toStdString();
                const QRect line(site->mapTo(box, QPoint(0, 0)), site->size());
                shown.siteFits = QFontMetrics(site->font()).horizontalAdvance(site->text()) <= site->contentsRect().width()
                                 && box->rect().contains(line)
                                 && box->screen()->availableGeometry().contains(box->frameGeometry());
            }
            if (auto* message = box->findChild<QLabel*>(QStringLiteral("message"))) {
                shown.message = message->text().toStdString();
                shown.plainText = message->textFormat() == Qt::PlainText;
            }
            if (auto* field = box->findChild<QLineEdit*>())
                shown.promptText = field->text().toStdString();
            auto* stop = box->findChild<QCheckBox*>();
            shown.stopOffered = stop != nullptr && stop->isVisible();
            for (QWidget* over = box->parentWidget(); over != nullptr; over = over->parentWidget())
                shown.overThePage |= over == &page;
            seen.push_back(shown);
            (seen.size() <= m_answers.size() ? m_answers[seen.size() - 1] : m_further)(*box);
        });
        m_poll.start(20);
    }

    std::vector<ScriptBox> seen;

private:
    std::vector<Answer> m_answers;
    Answer m_further;
    QTimer m_poll;
    QPointer<QDialog> m_last;
};

// Starts an endless script in the document on screen, a moment from now, as a page that stops
// working does once it has loaded.
inline void hangSoon(WebviewFlowPage& page, LoopbackSites& sites)
{
    const int ran = sites.scriptsRan;
    page.webPage().runJavaScript(
        QString::fromStdString("setTimeout(function () { " + sayingItRuns("for (;;) {}") + " }, 0); 0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sites.scriptsRan > ran; }, kWaitLimit));
}

// --- the dashboard kept below the pages over it ---

// What the document on screen holds under `name` of its window, "" where nothing.
inline QString keptValue(WebviewFlowPage& page, int limit = kWaitLimit)
{
    auto value = std::make_shared<std::optional<QString>>();
    page.webPage().runJavaScript(QStringLiteral("String(window.kept || '')"),
                                 [value](const QVariant& answer) { *value = answer.toString(); });
    return QTest::qWaitFor([&] { return value->has_value(); }, limit) ? **value : QStringLiteral("no answer");
}

// Marks the dashboard on screen, and puts a link to `to` over the whole of it; `onclick`: what
// the link's click runs besides telling the site.
inline void placeLink(WebviewFlowPage& page, const std::string& to, const std::string& onclick = "")
{
    page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
    ASSERT_EQ(keptValue(page), "as it was");
    bool placed = false;
    page.webPage().runJavaScript(
        QStringLiteral("const a = document.createElement('a'); a.id = 'link'; a.href = %1;"
                       " a.textContent = 'a page of the bank\\'s'; a.style = 'position:fixed;inset:0';"
                       " a.onclick = function () { navigator.sendBeacon('/clicked'); %2 };"
                       " document.body.appendChild(a); true")
            .arg(QString::fromStdString(nlohmann::json(to).dump()), QString::fromStdString(onclick)),
        [&](const QVariant&) { placed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return placed; }, kWaitLimit));
}

// Clicks the link as the user does till the page took a click: `twice`, a double click.
inline bool clickLink(FlowRig& rig, WebviewFlowPage& page, bool twice = false)
{
    const int clicks = rig.sites.linkClicks;
    return QTest::qWaitFor(
        [&] {
            QTest::mouseClick(inThePage(page), Qt::LeftButton, {}, QPoint(400, 300));
            if (twice) // the second click of a double click, right after the first
                QTest::mouseClick(inThePage(page), Qt::LeftButton, {}, QPoint(400, 300), 20);
            return QTest::qWaitFor([&] { return rig.sites.linkClicks > clicks; }, kQuietWindow);
        },
        kWaitLimit);
}

// Leaves whatever is over the dashboard by the ways back offered (Escape, our message's way
// back), till the dashboard is on screen again; false where none leads there.
inline bool backToTheDashboard(WebviewFlowPage& page, const QUrl& dashboard, std::chrono::milliseconds& now)
{
    for (int press = 0; press < 4; ++press) {
        if (page.webPage().url() == dashboard && !page.webPage().isLoading() && failureShown(page).isEmpty()
            && !coverShown(page))
            return true;
        now += std::chrono::seconds(5);
        if (QAbstractButton* back = shownButton(page, "To the dashboard"))
            tap(back);
        else
            page.handleEscape();
        (void)QTest::qWaitFor([&] { return page.webPage().url() == dashboard && failureShown(page).isEmpty(); }, 5000);
    }
    return page.webPage().url() == dashboard && failureShown(page).isEmpty() && !coverShown(page);
}

// What the page shows once it has come to rest: where, and the message or cover over it.
inline std::string shown(WebviewFlowPage& page)
{
    return page.webPage().url().toString().toStdString() + " message '" + failureShown(page).toStdString() + "' cover "
           + std::to_string(coverShown(page)) + " back " + std::to_string(backShown(page)) + " state "
           + std::to_string(int(page.pageLoad().state())) + " loading " + std::to_string(page.webPage().isLoading());
}

// The dashboard on screen again as it was: its document, nothing over it, at rest, and its
// one-time address asked for once only.
inline void expectTheDashboardAsItWas(FlowRig& rig, WebviewFlowPage& page, const QUrl& dashboard)
{
    EXPECT_EQ(page.webPage().url(), dashboard) << shown(page);
    EXPECT_EQ(failureShown(page), "");
    EXPECT_FALSE(coverShown(page));
    EXPECT_FALSE(backShown(page));
    EXPECT_EQ(keptValue(page, 20000), "as it was");
    EXPECT_EQ(pageBelow(page), nullptr);
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
    QTest::qWait(500);
    EXPECT_EQ(page.pageLoad().state(), PageLoad::State::atRest) << shown(page);
}

} // namespace webview_flow::test
