// The page talks to this window through the in-process transport:
//
//   page -> back end: window.webkit.messageHandlers.kelmira.postMessage(JSON.stringify({id, method, params}))
//   back end -> page: window.__kelmiraBridge.receive(text), where `text` is a string holding the JSON of
//                     one answer {id, ok, result | error} or one event {event, data}
//
// Each call is answered on a worker thread; the answer is handed to the UI thread (g_idle_add), which is
// the only thread that touches GTK and WebKit. Answers may arrive in any order; the page matches them by
// id. Events are pushed the same way.
#include "shell/gtk/window.h"

#include "shell/resources.h"
#include "shell/worker_pool.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <webkit2/webkit2.h>

namespace shell::gtk {
namespace {

constexpr char kTitle[] = "Kelmira 1.0.0-beta.14";
constexpr int kWidth = 1320;
constexpr int kHeight = 860;
constexpr int kMinWidth = 1024;
constexpr int kMinHeight = 680;
constexpr GdkRGBA kBackground{2.0 / 255.0, 3.0 / 255.0, 5.0 / 255.0, 1.0};

constexpr char kScheme[] = "app";
constexpr char kStartPage[] = "app://kelmira/index.html";
constexpr char kMessageHandler[] = "kelmira";
// Calls run as long as their operation does; several workers keep a long scan from holding up the rest.
constexpr std::size_t kCallWorkers = 8;

constexpr char kOutsideDrives[] = "the chosen file is not on one of the PC's drives";
constexpr char kWindowClosed[] = "the window has closed";

// The text as a JavaScript string literal. JSON's string syntax is valid JavaScript since ES2019; U+2028
// and U+2029 are escaped anyway, because older engines end a literal's line at them.
std::string JsStringLiteral(std::string_view text) {
    std::string literal = core::DumpJson(core::Json(std::string(text)));
    std::string escaped;
    escaped.reserve(literal.size());
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (literal.compare(i, 3, "\xE2\x80\xA8") == 0 || literal.compare(i, 3, "\xE2\x80\xA9") == 0) {
            escaped += literal[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            escaped += literal[i];
        }
    }
    return escaped;
}

gboolean RunPosted(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void DeletePosted(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

// Runs `work` on a helper thread while this (the UI) thread keeps serving the main loop, so work that
// waits for the UI thread (a dialog, a posted answer) cannot deadlock against it.
void RunWhilePumping(std::function<void()> const& work) {
    std::atomic<bool> done{false};
    std::thread helper([&] {
        work();
        done = true;
        // The wake-up stays pending if the loop is not polling yet, so it cannot be missed.
        g_main_context_wakeup(nullptr);
    });
    while (!done)
        g_main_context_iteration(nullptr, TRUE);
    helper.join();
}

// The canonical host path (links resolved) of `path`, or of its folder plus its name when the file does
// not exist yet (a save dialog's choice). "" when neither resolves.
std::string CanonicalHostPath(std::string const& path, bool mayNotExist) {
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        std::string canonical(resolved);
        std::free(resolved);
        return canonical;
    }
    std::size_t const slash = path.rfind('/');
    if (!mayNotExist || slash == std::string::npos)
        return "";
    std::string const folder = CanonicalHostPath(slash == 0 ? "/" : path.substr(0, slash), false);
    if (folder.empty())
        return "";
    return (folder == "/" ? "" : folder) + path.substr(slash);
}

void AddFilters(GtkFileChooser* chooser, app::FileFilter const& filter) {
    if (!filter.pattern.empty()) {
        GtkFileFilter* own = gtk_file_filter_new();
        gtk_file_filter_set_name(own, filter.name.empty() ? filter.pattern.c_str() : filter.name.c_str());
        // Windows lists several patterns with ';' ("*.csv;*.txt").
        std::string_view patterns = filter.pattern;
        while (!patterns.empty()) {
            std::size_t const end = patterns.find(';');
            std::string const one(patterns.substr(0, end));
            if (!one.empty())
                gtk_file_filter_add_pattern(own, one.c_str());
            patterns = end == std::string_view::npos ? std::string_view() : patterns.substr(end + 1);
        }
        gtk_file_chooser_add_filter(chooser, own);
    }
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(chooser, all);
}

class Window final : public app::WindowHost {
public:
    Window(app::App& app, Bridge const& bridge, DialogPaths paths)
        : m_app(app)
        , m_bridge(bridge)
        , m_paths(std::move(paths)) {}

    core::Result<void> Run();

    void MessageDialog(app::DialogKind kind, std::string const& title, std::string const& message) override;
    core::Result<std::string> OpenFileDialog(std::string const& title,
                                             app::FileFilter const& filter) override;
    core::Result<std::string> SaveFileDialog(std::string const& title, std::string const& defaultName,
                                             app::FileFilter const& filter) override;
    core::Result<void> SetClipboardText(std::string const& text) override;
    void Emit(std::string_view event, core::Json const& data) override;
    void Show() override;
    void Quit() override;

private:
    // Any thread: runs `task` on the UI thread later.
    void Post(std::function<void()> task);
    // Any thread: runs `task` on the UI thread and returns its result; `whenEnded` once the window has
    // ended. Dialogs run one at a time, as each is modal.
    template <typename T>
    T RunDialog(std::function<T()> task, T whenEnded);
    // Hands one answer or event to the page.
    void Deliver(std::string text);
    core::Result<std::string> FileDialog(GtkFileChooserAction action, std::string const& title,
                                         std::string const& defaultName, app::FileFilter const& filter);

    // UI thread only from here.
    void Build();
    void StartClose();
    void EndLoop();

    static void OnScriptMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* message,
                                gpointer self);
    static void OnAppRequest(WebKitURISchemeRequest* request, gpointer self);
    static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                           gpointer self);
    static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void OnPageAgreedToClose(WebKitWebView* view, gpointer self);
    static gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
    static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean OnScroll(GtkWidget* widget, GdkEventScroll* event, gpointer self);
    static gboolean OnViewEvent(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void OnZoomChanged(GObject* view, GParamSpec* spec, gpointer self);
    static gboolean OnStopSignal(gpointer self);

    app::App& m_app;
    Bridge const& m_bridge;
    DialogPaths m_paths;
    std::thread::id m_uiThread;
    WorkerPool m_workers{kCallWorkers};
    std::mutex m_dialogMutex; // held by the thread waiting for a dialog, so one runs at a time
    std::atomic<bool> m_ended{false};

    // UI thread only.
    bool m_closing = false;
    bool m_askingPage = false; // the page was asked whether it may close (unsaved edits) and has not answered
    std::thread m_closeGuard;
    std::function<void()> m_cancelDialog; // closes the dialog now running, if any
    GtkWidget* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
};

void Window::Post(std::function<void()> task) {
    g_idle_add_full(G_PRIORITY_DEFAULT, &RunPosted, new std::function<void()>(std::move(task)),
                    &DeletePosted);
}

template <typename T>
T Window::RunDialog(std::function<T()> task, T whenEnded) {
    if (std::this_thread::get_id() == m_uiThread)
        return m_ended ? whenEnded : task();
    std::lock_guard dialogLock(m_dialogMutex);
    if (m_ended)
        return whenEnded;
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> result = promise->get_future();
    Post([this, promise, task = std::move(task), whenEnded]() mutable {
        promise->set_value(m_ended ? std::move(whenEnded) : task());
    });
    // The UI thread runs every posted task, after the window has ended too, so this always returns.
    return result.get();
}

void Window::Deliver(std::string text) {
    Post([this, text = std::move(text)] {
        if (m_ended || m_view == nullptr)
            return;
        // The guard keeps an event that arrives before the page's script has run from being an error.
        std::string const script =
            "window.__kelmiraBridge && window.__kelmiraBridge.receive(" + JsStringLiteral(text) + ");";
        webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}

void Window::MessageDialog(app::DialogKind kind, std::string const& title, std::string const& message) {
    RunDialog<bool>(
        [&] {
            GtkMessageType const type = kind == app::DialogKind::Error     ? GTK_MESSAGE_ERROR
                                        : kind == app::DialogKind::Warning ? GTK_MESSAGE_WARNING
                                                                           : GTK_MESSAGE_INFO;
            GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(m_window), GTK_DIALOG_MODAL, type,
                                                       GTK_BUTTONS_OK, "%s", title.c_str());
            gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
            gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
            m_cancelDialog = [dialog] {
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
            };
            gtk_dialog_run(GTK_DIALOG(dialog));
            m_cancelDialog = nullptr;
            gtk_widget_destroy(dialog);
            return true;
        },
        false);
}

core::Result<std::string> Window::FileDialog(GtkFileChooserAction action, std::string const& title,
                                             std::string const& defaultName, app::FileFilter const& filter) {
    bool const saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
    std::string const hostPath = RunDialog<std::string>(
        [&] {
            GtkFileChooserNative* native = gtk_file_chooser_native_new(
                title.c_str(), GTK_WINDOW(m_window), action, saving ? "_Save" : "_Open", "_Cancel");
            GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
            AddFilters(chooser, filter);
            if (!m_paths.initialFolder.empty())
                gtk_file_chooser_set_current_folder(chooser, m_paths.initialFolder.c_str());
            if (saving) {
                gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
                if (!defaultName.empty())
                    gtk_file_chooser_set_current_name(chooser, defaultName.c_str());
            }
            // Hiding a running native dialog makes gtk_native_dialog_run return.
            m_cancelDialog = [native] {
                gtk_native_dialog_hide(GTK_NATIVE_DIALOG(native));
            };
            gint const response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(native));
            m_cancelDialog = nullptr;
            std::string chosen;
            if (response == GTK_RESPONSE_ACCEPT) {
                if (char* name = gtk_file_chooser_get_filename(chooser)) {
                    chosen = name;
                    g_free(name);
                }
            }
            g_object_unref(native);
            return chosen;
        },
        std::string());
    if (hostPath.empty())
        return std::string(); // cancelled
    if (!m_paths.toProgramPath)
        return hostPath;
    std::string const canonical = CanonicalHostPath(hostPath, saving);
    auto programPath = canonical.empty() ? std::nullopt : m_paths.toProgramPath(canonical);
    if (!programPath)
        return core::Error(kOutsideDrives);
    return *programPath;
}

core::Result<std::string> Window::OpenFileDialog(std::string const& title, app::FileFilter const& filter) {
    return FileDialog(GTK_FILE_CHOOSER_ACTION_OPEN, title, "", filter);
}

core::Result<std::string> Window::SaveFileDialog(std::string const& title, std::string const& defaultName,
                                                 app::FileFilter const& filter) {
    return FileDialog(GTK_FILE_CHOOSER_ACTION_SAVE, title, defaultName, filter);
}

core::Result<void> Window::SetClipboardText(std::string const& text) {
    bool const set = RunDialog<bool>(
        [&] {
            gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(),
                                   static_cast<gint>(text.size()));
            // Hands the text to the clipboard manager, where there is one, so it outlives the program.
            gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
            return true;
        },
        false);
    if (!set)
        return core::Error(kWindowClosed);
    return core::Ok();
}

void Window::Emit(std::string_view event, core::Json const& data) {
    Deliver(Bridge::EventText(event, data));
}

void Window::Show() {
    Post([this] {
        if (!m_ended)
            gtk_window_present(GTK_WINDOW(m_window));
    });
}

void Window::Quit() {
    Post([this] { StartClose(); });
}

void Window::Build() {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_window), kTitle);
    gtk_window_set_default_size(GTK_WINDOW(m_window), kWidth, kHeight);
    GdkGeometry minimum{};
    minimum.min_width = kMinWidth;
    minimum.min_height = kMinHeight;
    gtk_window_set_geometry_hints(GTK_WINDOW(m_window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&Window::OnDelete), this);
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(&Window::OnKeyPress), this);

    WebKitWebContext* context = webkit_web_context_get_default();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure and CORS-enabled, so the page's module scripts (loaded with crossorigin) come from app:// too.
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    webkit_web_context_register_uri_scheme(context, kScheme, &Window::OnAppRequest, this, nullptr);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Connected before registering, as WebKit advises, so no message is lost in between.
    g_signal_connect(content, "script-message-received::kelmira", G_CALLBACK(&Window::OnScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler(content, kMessageHandler);

    m_view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
    g_object_unref(content); // the view holds its own reference
    webkit_web_view_set_background_color(m_view, &kBackground);
    webkit_web_view_set_zoom_level(m_view, 1.0);
    g_signal_connect(m_view, "notify::zoom-level", G_CALLBACK(&Window::OnZoomChanged), this);
    g_signal_connect(m_view, "scroll-event", G_CALLBACK(&Window::OnScroll), this);
    g_signal_connect(m_view, "event", G_CALLBACK(&Window::OnViewEvent), this);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(&Window::OnDecidePolicy), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(&Window::OnLoadChanged), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(&Window::OnWebProcessTerminated), this);
    g_signal_connect(m_view, "close", G_CALLBACK(&Window::OnPageAgreedToClose), this);
    g_signal_connect(m_view, "script-dialog", G_CALLBACK(&Window::OnScriptDialog), this);

    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    // The view is shown, the window is not: the page loads unseen and the App shows the window once the
    // page has painted, so the user never sees an empty frame.
    gtk_widget_show(GTK_WIDGET(m_view));
}

core::Result<void> Window::Run() {
    m_uiThread = std::this_thread::get_id();
    Build();
    m_app.startup(*this);
    webkit_web_view_load_uri(m_view, kStartPage);
    guint const interrupt = g_unix_signal_add(SIGINT, &Window::OnStopSignal, this);
    guint const terminate = g_unix_signal_add(SIGTERM, &Window::OnStopSignal, this);

    gtk_main();

    // The window is gone. Calls still running finish on their workers; whatever they ask of the UI
    // thread meanwhile (dialogs, answers) is answered as "ended" by the loop pumped here.
    m_workers.Close();
    RunWhilePumping([this] { m_workers.Join(); });
    RunWhilePumping([this] {
        if (m_closeGuard.joinable())
            m_closeGuard.join();
    });
    RunWhilePumping([this] { m_app.shutdown(); });
    g_source_remove(interrupt);
    g_source_remove(terminate);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    gtk_widget_destroy(m_window);
    m_window = nullptr;
    m_view = nullptr;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return core::Ok();
}

void Window::StartClose() {
    if (m_closing || m_ended)
        return;
    m_closing = true;
    // The previous guard has posted its outcome, which is how m_closing became false again.
    if (m_closeGuard.joinable())
        m_closeGuard.join();
    // The guard releases timer requests and restores priorities, and may show a dialog: off the UI thread,
    // so the window keeps painting meanwhile.
    m_closeGuard = std::thread([this] {
        bool const keepOpen = m_app.beforeClose();
        Post([this, keepOpen] {
            m_closing = false;
            if (!keepOpen)
                EndLoop();
        });
    });
}

void Window::EndLoop() {
    if (m_ended.exchange(true))
        return;
    if (m_cancelDialog)
        m_cancelDialog();
    gtk_widget_hide(m_window);
    gtk_main_quit();
}

void Window::OnScriptMessage(WebKitUserContentManager* /*manager*/, WebKitJavascriptResult* message,
                             gpointer self) {
    auto* window = static_cast<Window*>(self);
    JSCValue* value = webkit_javascript_result_get_js_value(message);
    // The page sends JSON text; an object sent as is gets the same treatment through its JSON form.
    char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    std::string request = text != nullptr ? text : "";
    g_free(text);
    window->m_workers.Post(
        [window, request = std::move(request)] { window->Deliver(window->m_bridge.Handle(request)); });
}

void Window::OnAppRequest(WebKitURISchemeRequest* request, gpointer /*self*/) {
    char const* path = webkit_uri_scheme_request_get_path(request);
    Resource const* resource = LookupResource(path != nullptr ? path : "/");
    if (resource == nullptr) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path);
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The bytes live as long as the program; the stream needs no copy and frees nothing.
    GInputStream* stream = g_memory_input_stream_new_from_data(
        resource->bytes.data(), static_cast<gssize>(resource->bytes.size()), nullptr);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(resource->bytes.size()));
    // WebKit takes the bare MIME type here; the page declares its charset itself.
    std::string const type(resource->mimeType.substr(0, resource->mimeType.find(';')));
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

gboolean Window::OnDecidePolicy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer /*self*/) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    char const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The window shows the program's own pages only; web addresses open in the browser through
    // OpenExternalURL, not in here with the bridge attached.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || uri == nullptr ||
        !g_str_has_prefix(uri, "app://")) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

void Window::OnLoadChanged(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_FINISHED)
        static_cast<Window*>(self)->m_app.domReady();
}

gboolean Window::OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                        gpointer self) {
    if (static_cast<Window*>(self)->m_ended || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return FALSE;
    std::fprintf(stderr, "Kelmira: the page's process ended unexpectedly; reloading the page\n");
    webkit_web_view_reload(view);
    return TRUE;
}

gboolean Window::OnDelete(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
    auto* window = static_cast<Window*>(self);
    // The page asks first, as a browser does before a tab closes: unsaved Settings edits are not lost
    // without a question. It answers through "close" when it agrees. A second click while it has not
    // answered (a page that hangs) closes through the guard alone, so the window can always be closed.
    if (!window->m_askingPage && window->m_view != nullptr) {
        window->m_askingPage = true;
        webkit_web_view_try_close(window->m_view);
        return TRUE;
    }
    window->m_askingPage = false;
    window->StartClose();
    return TRUE; // stays open until the close guard agrees
}

gboolean Window::OnScriptDialog(WebKitWebView* /*view*/, WebKitScriptDialog* dialog, gpointer self) {
    // The page asks the user about its unsaved edits: it has answered, and the next click asks again.
    // WebKit's own dialog shows the question; "close" follows when the user chooses to leave.
    if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        static_cast<Window*>(self)->m_askingPage = false;
    return FALSE;
}

void Window::OnPageAgreedToClose(WebKitWebView* /*view*/, gpointer self) {
    auto* window = static_cast<Window*>(self);
    window->m_askingPage = false;
    window->StartClose();
}

// The page is laid out for zoom factor 1.0: the zoom shortcuts, Ctrl+wheel and pinch are swallowed.
gboolean Window::OnKeyPress(GtkWidget* /*widget*/, GdkEventKey* event, gpointer /*self*/) {
    if ((event->state & GDK_CONTROL_MASK) == 0)
        return FALSE;
    switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_minus:
    case GDK_KEY_0:
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_KP_0:
        return TRUE;
    default:
        return FALSE;
    }
}

gboolean Window::OnScroll(GtkWidget* /*widget*/, GdkEventScroll* event, gpointer /*self*/) {
    return (event->state & GDK_CONTROL_MASK) != 0 ? TRUE : FALSE;
}

gboolean Window::OnViewEvent(GtkWidget* /*widget*/, GdkEvent* event, gpointer /*self*/) {
    return event->type == GDK_TOUCHPAD_PINCH ? TRUE : FALSE;
}

void Window::OnZoomChanged(GObject* view, GParamSpec* /*spec*/, gpointer /*self*/) {
    if (webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view)) != 1.0)
        webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(view), 1.0);
}

// SIGINT or SIGTERM from the console or the session: shut down without asking the close guard, as the
// program is being told to end rather than asked.
gboolean Window::OnStopSignal(gpointer self) {
    static_cast<Window*>(self)->EndLoop();
    return G_SOURCE_CONTINUE;
}

} // namespace

bool InitDisplay(int& argc, char**& argv) {
    auto isSet = [](char const* name) {
        char const* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
        return false;
    return gtk_init_check(&argc, &argv) != FALSE;
}

core::Result<void> RunWindow(app::App& app, Bridge const& bridge, DialogPaths paths) {
    Window window(app, bridge, std::move(paths));
    return window.Run();
}

} // namespace shell::gtk

// In the sanitizer build LeakSanitizer reports what GTK, WebKit, GLib, fontconfig and D-Bus keep until the
// process ends, by design; only the program's own leaks should fail a run. LeakSanitizer calls this hook
// when it is linked in; elsewhere nothing calls it.
extern "C" char const* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libjavascriptcoregtk-4.1.so\n"
           "leak:libwebkit2gtk-4.1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libpango\n"
           "leak:libharfbuzz.so\n"
           "leak:libcairo.so\n";
}

// Without this, every run that used a suppression ends with a table of them on standard error.
extern "C" char const* __lsan_default_options() {
    return "print_suppressions=0";
}
