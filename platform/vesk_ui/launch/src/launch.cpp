#include "vesk_ui/launch.hpp"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <optional>
#include <poll.h>
#include <string>
#include <fcntl.h>
#include <filesystem>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "action_service.hpp"
#include "atomic_file/atomic_file.hpp"
#include "settings_store/document_lock.hpp"
#include "settings_store/store_write.hpp"
#include "base/interface_thread.hpp"
#include "base/log.hpp"
#include "base/unique_fd.hpp"
#include "loop_hooks.hpp"
#include "memory_warmer.hpp"
#include "sdl_window.hpp"
#include "session_bus.hpp"
#include "signal_watch.hpp"
#include "vesk_ui/accessibility.hpp"
#include "vesk_ui/action_socket.hpp"
#include "vesk_ui/app.hpp"
#include "vesk_ui/application_id.hpp"
#include "vesk_ui/fonts.hpp"
#include "vesk_ui/raster.hpp"
#include "vesk_ui/runtime.hpp"
#include "vesk_ui/widget.hpp"

namespace vesk_ui::launch {
namespace {

using namespace std::chrono_literals;

// A picture is taken once the tree has settled, or after this long anyway,
// so a widget that animates for ever cannot keep the program from exiting.
constexpr auto settle_limit = 2s;
constexpr int quiet_frames_to_settle = 3;
// The frame interval while a widget animates.
constexpr auto animation_interval = 16ms;
// Sides larger than this are no window size any display offers.
constexpr std::uint32_t largest_side = 16384;

struct Environment {
    bool headless = false;
    std::optional<std::string> screenshot;
    std::optional<std::string> a11y_dump;
};

std::optional<std::string> env_text(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

Environment read_environment()
{
    Environment env;
    env.headless = env_text("VESK_UI_HEADLESS") == "1";
    env.screenshot = env_text("VESK_UI_SCREENSHOT");
    env.a11y_dump = env_text("VESK_UI_A11Y_DUMP");
    return env;
}

} // namespace

std::string window_title(const AppDescriptor& descriptor)
{
    return std::string(descriptor.title.empty() ? descriptor.application_id : descriptor.title);
}

namespace {

[[noreturn]] void die(std::string_view application_id, std::string_view message)
{
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(application_id.size()), application_id.data(),
                 static_cast<int>(message.size()), message.data());
    std::exit(1);
}

using vesk::log::warn;

std::optional<std::string> descriptor_problem(const AppDescriptor& d)
{
    if (!is_valid_application_id(d.application_id))
        return fmt::format("{:?} is not a valid application identifier", d.application_id);
    if (d.factory == nullptr)
        return std::string("the descriptor has no factory");
    if (d.default_window_size == nullptr)
        return std::string("the descriptor has no default window size");
    const ReservedList lists[] = {d.reserved_list_1, d.reserved_list_2, d.reserved_list_3, d.reserved_list_4,
                                  d.reserved_list_5};
    for (std::size_t i = 0; i < std::size(lists); ++i)
        if (!lists[i].empty())
            return fmt::format("descriptor list {} is not supported by this launcher", i + 1);
    const ReservedEntry entries[] = {d.reserved_entry_1, d.reserved_entry_2, d.reserved_entry_3,
                                     d.reserved_entry_4, d.reserved_entry_5, d.reserved_entry_6,
                                     d.reserved_entry_7, d.reserved_entry_8, d.reserved_entry_9,
                                     d.reserved_entry_10, d.reserved_entry_11};
    for (std::size_t i = 0; i < std::size(entries); ++i)
        if (entries[i])
            return fmt::format("descriptor entry {} is not supported by this launcher", i + 1);
    return std::nullopt;
}

// The single-instance guard: a lock on a file in the user's runtime folder,
// held for the life of the process (the kernel lets it go with the
// process), so it holds whether or not the first instance could open its
// socket. A lock that cannot be taken at all is no lock: a second start
// could not tell that a first one runs, so none goes on without it.
struct InstanceLock {
    enum class Kind { Taken, HeldByAnother, Unavailable } kind;
    // Why it could not be taken.
    std::string why;
};

InstanceLock take_instance_lock(std::string_view application_id, vesk::UniqueFd& held)
{
    using Kind = InstanceLock::Kind;
    vesk::refuse_file_access_on_interface_thread("the single-instance lock", application_id);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/')
        return {Kind::Unavailable, "XDG_RUNTIME_DIR does not name the user's runtime folder"};
    auto folder = std::filesystem::path(runtime) / "vesk" / "instances";
    if (auto made = atomic_file::create_private_folders(folder); !made)
        return {Kind::Unavailable, made.error().text};
    auto path = folder / (std::string(application_id) + ".lock");
    vesk::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
        return {Kind::Unavailable, fmt::format("{} cannot be opened: {}", path.string(), std::strerror(errno))};
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return {Kind::HeldByAnother, {}};
        return {Kind::Unavailable, fmt::format("{} cannot be locked: {}", path.string(), std::strerror(errno))};
    }
    held = std::move(fd);
    return {Kind::Taken, {}};
}

bool usable_size(WindowSize size)
{
    return size.first > 0 && size.second > 0 && size.first <= largest_side && size.second <= largest_side;
}

// The descriptor that wakes the loop when another thread calls wake() on the
// loop's wake handle. Shared with the notifier so that a wake racing the
// end of the loop still writes to a live descriptor.
class WakeFd {
public:
    WakeFd() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    int fd() const { return fd_.get(); }
    void signal() const
    {
        std::uint64_t one = 1;
        (void)!::write(fd_.get(), &one, sizeof(one));
    }
    void drain() const
    {
        std::uint64_t count = 0;
        (void)!::read(fd_.get(), &count, sizeof(count));
    }

private:
    vesk::UniqueFd fd_;
};

int timeout_until(Deadline deadline, Clock::time_point now)
{
    if (!deadline)
        return -1;
    if (*deadline <= now)
        return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
    return static_cast<int>(std::min<long long>(ms, 24LL * 3600 * 1000));
}

// The files a picture run writes, made while the tree is at hand and
// written once the thread is no longer the interface thread.
struct Picture {
    std::optional<std::string> png;
    std::optional<std::string> tree;
};

// Renders until the tree settles (or the limit passes) and makes the
// requested picture and accessibility tree.
Picture take_picture(std::string_view application_id, Runtime& runtime, const Environment& env)
{
    const WakeHandle& wake = runtime.wake_handle();
    auto limit = Clock::now() + settle_limit;
    // Stock controls report a pending redraw for ever, so "nothing pending"
    // rarely holds: a tree that asks for no immediate frame and draws the
    // same scene several frames running has settled too.
    std::optional<Scene> previous;
    int unchanged_frames = 0;
    for (;;) {
        auto seen = wake.wake_count();
        runtime.frame(Clock::now());
        auto now = Clock::now();
        unchanged_frames = previous && *previous == runtime.scene() ? unchanged_frames + 1 : 0;
        previous = runtime.scene();
        const Deadline next = runtime.next_wake(now);
        bool quiet = unchanged_frames >= quiet_frames_to_settle && next != Deadline(now);
        if (runtime.is_settled() || quiet || now >= limit)
            break;
        // The next frame comes at the tree's deadline, a wake from one of its
        // workers, or one frame interval later, whichever is first.
        auto until = std::min(next.value_or(now + animation_interval), now + animation_interval);
        wake.wait(seen, std::min(until, limit));
    }
    Picture picture;
    if (env.screenshot) {
        auto png = encode_png(runtime.paint());
        if (!png)
            die(application_id, fmt::format("could not write the picture: {}", png.error().text));
        picture.png = std::move(*png);
    }
    if (env.a11y_dump)
        picture.tree = accessibility_tree_json(runtime.accessibility_tree()) + "\n";
    wake.close();
    return picture;
}

// A picture asked for is written as every file Settings writes: under its
// lock, whole; into a folder that is there, as none is made for it.
vesk::Status write_asked_file(const std::filesystem::path& file, std::string_view bytes)
{
    std::error_code ec;
    if (file.has_parent_path() && !std::filesystem::is_directory(file.parent_path(), ec))
        return vesk::fail(fmt::format("{} is not a folder", file.parent_path().string()));
    auto held = VESK_TRY(settings_store::lock_document(file));
    return settings_store::StoreWrite::write(held, file, bytes);
}

void write_picture(std::string_view application_id, const Picture& picture, const Environment& env)
{
    if (picture.png) {
        if (auto written = write_asked_file(*env.screenshot, *picture.png); !written)
            die(application_id, fmt::format("could not write the picture: {}", written.error().text));
    }
    if (picture.tree) {
        if (auto written = write_asked_file(*env.a11y_dump, *picture.tree); !written)
            die(application_id, fmt::format("could not write the accessibility tree: {}", written.error().text));
    }
}

std::optional<ActionSocket> open_socket(std::string_view application_id)
{
    auto path = ActionSocket::default_path(application_id);
    if (!path) {
        warn("action host not served", path.error().text, "launch.action_socket");
        return std::nullopt;
    }
    auto socket = ActionSocket::listen(*path);
    if (!socket) {
        warn("action host not served", socket.error().text, "launch.action_socket");
        return std::nullopt;
    }
    return std::move(*socket);
}

std::optional<persist::Store> open_store(const AppDescriptor& d)
{
    if (d.persistence_opener == nullptr)
        return std::nullopt;
    auto store = d.persistence_opener(d.application_id);
    if (!store) {
        warn("window state not kept", store.error().text, "launch.persist");
        return std::nullopt;
    }
    return std::move(*store);
}

// The display the environment names, as "DISPLAY=:1" or
// "WAYLAND_DISPLAY=wayland-0"; none when it names none.
std::optional<std::string> named_display()
{
    if (auto x11 = env_text("DISPLAY"))
        return "DISPLAY=" + *x11;
    if (auto wayland = env_text("WAYLAND_DISPLAY"))
        return "WAYLAND_DISPLAY=" + *wayland;
    return std::nullopt;
}

// How long a named display may refuse the window before the program gives
// up: a display server that is starting or busy may refuse a connection for
// a moment.
constexpr auto display_patience = 5s;
constexpr auto display_retry_interval = 100ms;

// The window on the named display. Without a named display the program runs
// without a window, as it says; with one that cannot be opened it says so
// and exits, rather than run where nobody sees it.
std::optional<SdlWindow> open_window(const AppDescriptor& d, const WindowOptions& options)
{
    const std::optional<std::string> named = named_display();
    const auto deadline = Clock::now() + display_patience;
    bool refused_once = false;
    for (;;) {
        auto opening = SdlWindow::open(options);
        if (opening)
            return std::move(*opening);
        if (!named) {
            warn("running without a window", opening.error().text, "launch.window");
            return std::nullopt;
        }
        if (Clock::now() >= deadline)
            die(d.application_id,
                fmt::format("cannot open a window on the display named by {}: {}", *named, opening.error().text));
        if (!refused_once)
            warn("the display refused the window; trying again", opening.error().text, "launch.window");
        refused_once = true;
        std::this_thread::sleep_for(display_retry_interval);
    }
}

// The window (none when headless) and the store that keeps its size
// between runs.
struct WindowPlace {
    std::optional<persist::Store> store;
    std::optional<persist::WindowState> stored;
    std::optional<SdlWindow> window;
};

WindowPlace open_window_place(const AppDescriptor& d, WindowSize size, const Environment& env)
{
    WindowPlace place;
    place.store = open_store(d);
    place.stored = place.store ? place.store->load() : std::nullopt;
    if (!env.headless) {
        WindowSize opened = place.stored ? WindowSize{place.stored->width, place.stored->height} : size;
        place.window = open_window(d, WindowOptions{.title = window_title(d),
                                                    .logical_size = opened,
                                                    .resizable = d.resizable,
                                                    .maximized = d.start_maximized});
    }
    return place;
}

// The event loop, with or without a window. Returns when the window closes
// or a stop signal arrives.
void run_loop(WindowSize size, const app::App& app, Runtime& runtime, WindowPlace& place,
              std::optional<ActionSocket>& socket, SignalWatch* signals, const LoopHooks* hooks = nullptr)
{
    const WakeHandle& wake = runtime.wake_handle();
    auto wake_fd = std::make_shared<WakeFd>();
    if (wake_fd->fd() < 0)
        die(app.application_id(), fmt::format("could not create the wake descriptor: {}", std::strerror(errno)));
    wake.set_notifier([wake_fd] { wake_fd->signal(); });

    std::optional<SdlWindow>& window = place.window;

    runtime.action_host().set_registry(&app.action_registry());
    ActionService service(app, runtime.root(), runtime.action_host(), wake);

    auto fit_viewport = [&] {
        Viewport viewport = runtime.viewport();
        if (window) {
            viewport.display_scale = window->scale();
            viewport.width = window->pixel_width() / static_cast<double>(window->scale());
            viewport.height = window->pixel_height() / static_cast<double>(window->scale());
        } else {
            viewport.display_scale = 1.0f;
            viewport.width = size.first;
            viewport.height = size.second;
        }
        runtime.set_viewport(viewport);
    };
    fit_viewport();
    // Text fields copy to and paste from the desktop's clipboard while
    // there is a window; headless, the runtime keeps its own.
    SdlClipboard clipboard;
    if (window)
        runtime.set_clipboard(&clipboard);
    if (hooks && hooks->started)
        hooks->started(runtime);

    InteractionEnvironment environment;
    Point pointer{-1, -1};
    auto last_frame = Clock::now() - animation_interval;
    std::vector<pollfd> fds;
    for (;;) {
        if (signals && signals->take_stop_request())
            break;
        wake_fd->drain();
        bool repaint = false;
        bool resized = false;
        if (window) {
            WindowInput input = window->take_input();
            if (input.close_requested)
                break;
            if (input.geometry_changed)
                fit_viewport();
            repaint = input.exposed || input.geometry_changed;
            resized = input.geometry_changed;
            if (input.focused && environment.window_inactive != (*input.focused ? 0 : 1)) {
                // Controls drop their hover and press state while the window
                // is in the background.
                environment.window_inactive = *input.focused ? 0 : 1;
                runtime.root().set_interaction_environment(environment);
            }
            for (const Event& event : input.events) {
                if (event.kind == event_kind::PointerLeave)
                    pointer = Point{-1, -1};
                else if (!event.is_key() && event.kind != event_kind::TextInput)
                    pointer = Point{event.position.x / window->scale(), event.position.y / window->scale()};
                Event stamped = event;
                stamped.time = Clock::now();
                if (hooks && hooks->dispatch)
                    hooks->dispatch(runtime, stamped);
                else
                    runtime.dispatch(stamped);
            }
        }
        if (socket)
            socket->service(
                [&](std::string_view line, Clock::time_point arrived) { return service.answer(line, arrived); },
                wake.wake_count());

        auto now = Clock::now();
        FrameReport report = runtime.frame(now);
        last_frame = now;
        if (window) {
            if (report.drawn || repaint) {
                // The frame is painted straight into the window's surface
                // where its layout allows; a resized window's surface is new
                // memory and is painted whole.
                if (resized)
                    runtime.paint_into(nullptr, 0, 0);
                if (auto memory = window->frame_memory())
                    runtime.paint_into(memory->pixels, memory->width, memory->height);
                else
                    runtime.paint_into(nullptr, 0, 0);
                const PixelBuffer& pixels = runtime.paint();
                // An exposed or resized window shows the whole frame; else
                // only what changed since the last frame goes out.
                std::span<const PixelRect> areas;
                if (!repaint)
                    areas = runtime.painted_areas();
                if (repaint || !areas.empty()) {
                    window->present(reinterpret_cast<const std::uint8_t*>(pixels.data()), pixels.width(),
                                    pixels.height(), pixels.stride_bytes(), areas);
                    if (hooks && hooks->presented)
                        hooks->presented(runtime);
                }
            }
            window->set_cursor(runtime.cursor_at(pointer));
        }
        if (hooks && hooks->after_frame)
            hooks->after_frame(runtime);

        // Sleep until input, a wake, a signal, a request or the tree's next
        // wake; a tree that wants frames at once gets them one frame
        // interval apart, never in a busy loop.
        now = Clock::now();
        Deadline next = runtime.next_wake(now);
        if (next)
            next = std::max(*next, last_frame + animation_interval);
        // Idle peers are let go on time even when nothing else happens.
        if (socket)
            if (auto due = socket->next_deadline(); due && (!next || *due < *next))
                next = *due;
        int timeout = timeout_until(next, now);
        if ((socket && socket->has_buffered_requests()) || (window && window->has_pending_input()))
            timeout = 0;
        fds.clear();
        if (signals)
            fds.push_back({.fd = signals->fd(), .events = POLLIN, .revents = 0});
        fds.push_back({.fd = wake_fd->fd(), .events = POLLIN, .revents = 0});
        if (socket)
            socket->append_poll_fds(fds);
        if (window && window->connection_fd() >= 0)
            fds.push_back({.fd = window->connection_fd(), .events = POLLIN, .revents = 0});
        if (window && window->connection_fd() < 0) {
            // No descriptor to wait on for this display: wait for it in short
            // slices and look at the other sources in between.
            constexpr int slice_ms = 10;
            int slice = timeout < 0 ? slice_ms : std::min(timeout, slice_ms);
            if (::poll(fds.data(), fds.size(), 0) == 0)
                window->wait_for_input(slice);
        } else {
            ::poll(fds.data(), fds.size(), timeout);
        }
    }

    wake.close();
    runtime.set_clipboard(nullptr);
}

// Keeps the size the window closed at, once the loop has ended and the
// thread is no longer the interface thread.
void keep_window_state(const WindowPlace& place)
{
    if (!place.window || !place.store)
        return;
    auto [width, height] = place.window->logical_size();
    persist::WindowState now_state{width, height};
    if (!place.stored || *place.stored != now_state)
        if (auto saved = place.store->save(now_state); !saved)
            warn("window state not saved", saved.error().text, "launch.persist");
}

} // namespace

void run_or_exit(const AppDescriptor& descriptor)
{
    // The plain logging facade writes to standard output unless told
    // otherwise; a program's warnings belong on standard error.
    spdlog::set_default_logger(spdlog::stderr_color_mt("vesk"));

    if (auto problem = descriptor_problem(descriptor))
        die(descriptor.application_id, *problem);
    WindowSize size = descriptor.default_window_size();
    if (!usable_size(size))
        die(descriptor.application_id, fmt::format("the default window size {}x{} is unusable", size.first, size.second));
    Environment env = read_environment();
    bool picture = env.screenshot || env.a11y_dump;
    keep_session_bus_from_autolaunching();

    // The stop signals are blocked before the application can start a
    // thread, so every thread inherits the block and a stop request always
    // reaches the loop instead of ending the process on some worker.
    std::optional<SignalWatch> signals;
    if (!picture) {
        auto watch = SignalWatch::prepare();
        if (!watch)
            die(descriptor.application_id, watch.error().text);
        signals.emplace(std::move(*watch));
    }

    // A second instance would save the same files as the first behind its
    // back; it ends before the factory opens any of them.
    vesk::UniqueFd instance_lock;
    if (!picture && descriptor.serve_actions) {
        auto lock = take_instance_lock(descriptor.application_id, instance_lock);
        if (lock.kind == InstanceLock::Kind::HeldByAnother)
            die(descriptor.application_id, "is already running; this second start ends without opening a window");
        if (lock.kind == InstanceLock::Kind::Unavailable)
            die(descriptor.application_id,
                fmt::format("cannot make sure it runs only once, so this start ends without opening a window: "
                            "the instance lock cannot be taken ({})",
                            lock.why));
    }
    if (!picture && descriptor.serve_actions) {
        if (auto path = ActionSocket::default_path(descriptor.application_id); path && ActionSocket::is_served(*path))
            die(descriptor.application_id,
                fmt::format("is already running (it answers at {}); this second start ends without opening a window",
                            path->string()));
    }

    // The window maps before the application is built, as soon as a bare
    // window would: building draws nothing, so it need not keep the window
    // from the screen. The first frame still shows the built tree. It opens
    // while this is the only thread: the window system reads its keyboard
    // tables through the C library's streams, which lock every character
    // read once a second thread exists.
    std::optional<WindowPlace> place;
    if (!picture)
        place = open_window_place(descriptor, size, env);
    if (signals)
        signals->start_watching();

    // The fonts load (on a thread of their own) while the application is
    // built, so the first layout does not wait for them; so is the window's
    // pixel memory mapped, which the first paint would otherwise fault in.
    start_font_setup();
    std::optional<MemoryWarmer> window_memory;
    if (place && place->window)
        if (auto memory = place->window->frame_memory())
            window_memory.emplace(memory->pixels,
                                  static_cast<std::size_t>(memory->width) * static_cast<std::size_t>(memory->height) * 4);

    // Files are made, locked and written before the thread becomes the
    // interface thread, and after it no longer is.
    std::optional<ActionSocket> socket;
    if (!picture && descriptor.serve_actions)
        socket = open_socket(descriptor.application_id);
    if (descriptor.prepare != nullptr)
        descriptor.prepare();
    std::optional<Picture> taken;
    {
        // From here this thread builds the application and runs its loop.
        vesk::InterfaceThreadMark interface_thread;
        app::App app{std::string(descriptor.application_id)};
        if (descriptor.action_hook != nullptr)
            descriptor.action_hook(app);
        WidgetBox root = descriptor.factory();
        if (!root)
            die(descriptor.application_id, "the factory built no root widget");

        Runtime runtime(std::move(root), Viewport{.width = static_cast<double>(size.first),
                                                  .height = static_cast<double>(size.second)});
        if (picture) {
            taken = take_picture(descriptor.application_id, runtime, env);
        } else {
            // The loop may resize the window, which replaces that memory.
            window_memory.reset();
            run_loop(size, app, runtime, *place, socket, &*signals);
        }
    }
    if (taken)
        write_picture(descriptor.application_id, *taken, env);
    else
        keep_window_state(*place);
}

vesk::Status run_with_hooks(const AppDescriptor& descriptor, const LoopHooks& hooks)
{
    AppDescriptor checked = descriptor;
    if (checked.factory == nullptr && hooks.factory)
        checked.factory = [] { return std::unique_ptr<Widget>(); };
    if (checked.default_window_size == nullptr && hooks.window_size)
        checked.default_window_size = [] { return WindowSize{}; };
    if (auto problem = descriptor_problem(checked))
        return vesk::fail(*problem);
    WindowSize size = hooks.window_size ? *hooks.window_size : descriptor.default_window_size();
    if (!usable_size(size))
        return vesk::fail(fmt::format("the default window size {}x{} is unusable", size.first, size.second));
    start_font_setup();

    WindowPlace place;
    place.store = open_store(descriptor);
    place.stored = place.store ? place.store->load() : std::nullopt;
    WindowSize opened = place.stored ? WindowSize{place.stored->width, place.stored->height} : size;
    auto window = SdlWindow::open(WindowOptions{.title = std::string(descriptor.application_id),
                                                .logical_size = opened,
                                                .resizable = descriptor.resizable,
                                                .maximized = descriptor.start_maximized});
    if (!window)
        return vesk::fail(window.error().text);
    place.window.emplace(std::move(*window));

    std::optional<ActionSocket> socket;
    if (descriptor.serve_actions)
        socket = open_socket(descriptor.application_id);
    if (descriptor.prepare != nullptr)
        descriptor.prepare();
    {
        // From here this thread builds the application and runs its loop.
        vesk::InterfaceThreadMark interface_thread;
        app::App app{std::string(descriptor.application_id)};
        if (descriptor.action_hook != nullptr)
            descriptor.action_hook(app);
        WidgetBox root = hooks.factory ? hooks.factory() : descriptor.factory();
        if (!root)
            return vesk::fail("the factory built no root widget");
        Runtime runtime(std::move(root), Viewport{.width = static_cast<double>(size.first),
                                                  .height = static_cast<double>(size.second)});
        run_loop(size, app, runtime, place, socket, nullptr, &hooks);
    }
    keep_window_state(place);
    return {};
}

} // namespace vesk_ui::launch
