/*
 * Runs the launcher's event loop on a thread against a private Xvfb server, so that a test can
 * drive it with SDL events and see what it painted. Input methods push onto SDL's queue and then
 * wake the loop. Hooks on the loop thread record frames in Shared under its mutex and notify the
 * waiting test, and on_loop sends work the other way. The PrivateDisplay has to outlive the
 * RealLoop, whose window is connected to it. Starting a loop changes the environment of the whole
 * process until the loop is destroyed, so two loops must not overlap.
 */
#include "vesk_ui/testing/real_loop.hpp"

#include <SDL.h>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <variant>
#include <vector>

#include "../src/loop_hooks.hpp"
#include "base/testing/peer_lifetime.hpp"
#include "base/unique_fd.hpp"
#include "park_pointer.hpp"
#include "screen_windows.hpp"
#include "vesk_ui/testing/input_reach.hpp"
#include "vesk_ui/runtime.hpp"
#include "vesk_ui/wake.hpp"
#include "vesk_ui/widget.hpp"

extern char** environ;

namespace vesk_ui::testing {
namespace {

using namespace std::chrono_literals;

// How long Xvfb may take to accept clients on a loaded machine.
constexpr auto server_patience = 30s;

// How long a server asked to end may take before it is killed.
constexpr auto server_ending = 10s;

void end_child(pid_t pid)
{
    // An X server can miss the request to end (it comes just before the
    // server goes to sleep, and it sleeps for minutes), so after a while
    // it is killed instead of waited for without end.
    vesk::UniqueFd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    ::kill(pid, SIGTERM);
    pollfd pfd{.fd = exited.get(), .events = POLLIN, .revents = 0};
    const int limit = static_cast<int>(std::chrono::milliseconds(server_ending).count());
    // Without a valid pidfd there is nothing to wait on with a limit, so the server is killed at
    // once; a poll that times out after 10000 ms or fails leads to the same. The child is not
    // reaped before waitpid below, so its pid still names it here.
    if (!exited.valid() || ::poll(&pfd, 1, limit) <= 0)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // What the server started (the keymap compiler) goes with it.
    ::kill(-pid, SIGKILL);
    vesk::testing::peer_ended(pid);
}

// Copies the text out of the current scene, so the result stays usable on the test's thread after
// the loop has gone on to other frames. It reads the runtime and therefore runs on the loop
// thread, from the hooks.
PaintedFrame painted(Runtime& runtime)
{
    PaintedFrame frame;
    frame.number = runtime.frame_count();
    frame.at = Clock::now();
    const double scale = runtime.viewport().display_scale;
    for (const auto& command : runtime.scene().commands())
        if (const auto* text = std::get_if<draw::Text>(&command)) {
            frame.texts.push_back(text->text);
            const Point at = text->transform.apply(text->origin);
            // The transform gives device pixels, and dividing by the scale gives logical ones: at
            // scale 2, text at (200, 100) is recorded at (100, 50). That is the unit the input
            // methods take.
            frame.runs.push_back({text->text, Point{at.x / scale, at.y / scale}, text->style.color});
        }
    return frame;
}

SDL_Keycode keycode_of(Key key, char character)
{
    switch (key) {
    case Key::Escape: return SDLK_ESCAPE;
    case Key::Tab: return SDLK_TAB;
    case Key::Backspace: return SDLK_BACKSPACE;
    case Key::Delete: return SDLK_DELETE;
    case Key::Home: return SDLK_HOME;
    case Key::End: return SDLK_END;
    case Key::PageUp: return SDLK_PAGEUP;
    case Key::PageDown: return SDLK_PAGEDOWN;
    case Key::ArrowLeft: return SDLK_LEFT;
    case Key::ArrowRight: return SDLK_RIGHT;
    case Key::ArrowUp: return SDLK_UP;
    case Key::ArrowDown: return SDLK_DOWN;
    case Key::Insert: return SDLK_INSERT;
    case Key::Enter: return SDLK_RETURN;
    case Key::KeypadEnter: return SDLK_KP_ENTER;
    case Key::Space: return SDLK_SPACE;
    // SDL's code for a printable key is its character code, so 'a' gives 97. The unsigned step
    // keeps a byte above 127 from turning negative.
    case Key::Character: return static_cast<SDL_Keycode>(static_cast<unsigned char>(character));
    default: break;
    }
    // SDL numbers F1 to F12 in one run and F13 onwards in another, so each run counts from its own
    // start: F5 is SDLK_F1 + 4 and F14 is SDLK_F13 + 1.
    if (int number = function_key_number(key); number >= 1 && number <= 12)
        return SDLK_F1 + number - 1;
    if (int number = function_key_number(key); number >= 13)
        return SDLK_F13 + number - 13;
    return SDLK_UNKNOWN;
}

// The left-hand key stands for each modifier, as the toolkit's flags do not tell the sides apart.
Uint16 sdl_modifiers(Modifiers modifiers)
{
    Uint16 mod = 0;
    if (modifiers.shift)
        mod |= KMOD_LSHIFT;
    if (modifiers.ctrl)
        mod |= KMOD_LCTRL;
    if (modifiers.alt)
        mod |= KMOD_LALT;
    if (modifiers.super)
        mod |= KMOD_LGUI;
    return mod;
}

Uint8 sdl_button(std::uint8_t button)
{
    switch (button) {
    case SecondaryButton: return SDL_BUTTON_RIGHT;
    case MiddleButton: return SDL_BUTTON_MIDDLE;
    // Any button other than the two above is sent as the left one.
    default: return SDL_BUTTON_LEFT;
    }
}

} // namespace

// The text must lie within a single run; words painted as two separate runs are not found as one
// phrase.
bool PaintedFrame::shows(std::string_view text) const
{
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& run) { return run.find(text) != std::string::npos; });
}

// Gives the first match in paint order. The pointer leads into this frame's own list, so it must
// not be used after the frame is gone.
const PaintedText* PaintedFrame::run_with(std::string_view text) const
{
    for (const auto& run : runs)
        if (run.text.find(text) != std::string::npos)
            return &run;
    return nullptr;
}

vesk::Result<PrivateDisplay> PrivateDisplay::start(int width, int height, int dpi)
{
    // Xvfb picks a free display number and writes it to this pipe once it
    // accepts clients.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return vesk::fail(fmt::format("could not make a pipe: {}", std::strerror(errno)));
    // The copy made by dup2 survives exec, while both original pipe ends are close-on-exec. The
    // server therefore holds the write end under this number alone.
    constexpr int child_fd = 3;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, ready[1], child_fd);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string fd_text = std::to_string(child_fd);
    const std::string screen = fmt::format("{}x{}x24", width, height);
    const std::string dpi_text = std::to_string(dpi);
    std::vector<std::string> argv = {"Xvfb", "-displayfd", fd_text, "-screen", "0", screen, "-nolisten", "tcp"};
    if (dpi > 0) {
        argv.push_back("-dpi");
        argv.push_back(dpi_text);
    }
    // In a process group of its own that ends with the test process.
    pid_t pid = vesk::testing::spawn_peer(argv, environ, &actions);
    // Kept now, because the clean-up calls that follow may change errno.
    int spawned = pid < 0 ? errno : 0;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (spawned != 0) {
        ::close(ready[0]);
        return vesk::fail(fmt::format("could not start Xvfb: {}", std::strerror(spawned)));
    }
    // Owns the server from here on, so each failing return below also ends the process through the
    // destructor.
    PrivateDisplay display(pid, {});
    std::string number;
    pollfd readable{.fd = ready[0], .events = POLLIN, .revents = 0};
    const auto limit = Clock::now() + server_patience;
    // The number may arrive in pieces, so reading goes on until the newline that ends it. Polling
    // for a second at a time lets the overall limit be checked in between.
    while (number.find('\n') == std::string::npos && Clock::now() < limit) {
        if (::poll(&readable, 1, 1000) <= 0)
            continue;
        char buffer[16];
        ssize_t n = ::read(ready[0], buffer, sizeof buffer);
        // The parent has closed its write end, so a server that dies makes read return 0 here
        // instead of using up the whole patience.
        if (n <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ready[0]);
    if (number.find('\n') == std::string::npos)
        return vesk::fail("Xvfb ended before it accepted clients");
    // The server writes, say, 97 and a newline, which becomes the display name :97.
    display.name_ = ":" + number.substr(0, number.find('\n'));
    return display;
}

// The source is left with pid -1, so its destructor does not end the server that now belongs to
// the new object.
PrivateDisplay::PrivateDisplay(PrivateDisplay&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), name_(std::move(other.name_))
{
}

PrivateDisplay::~PrivateDisplay()
{
    if (pid_ > 0)
        end_child(pid_);
}

// Owned jointly by the RealLoop, its thread and the queued work. The mutex guards what both
// threads change while the loop runs.
struct RealLoop::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    // Empty until the loop's started hook has run; wake_loop does nothing before that.
    std::optional<WakeHandle> wake;
    // The scene as it stood after the latest frame, whether or not that frame was presented. The
    // waiting methods test this one.
    std::optional<PaintedFrame> last;
    // Presented frames only, oldest first, limited to the newest 256.
    std::deque<PaintedFrame> repaints;
    std::deque<std::function<void(Runtime&)>> work;
    // The callers of work that has run, answered once the frame after it has
    // run too.
    std::vector<std::shared_ptr<bool>> awaiting_frame;
    std::optional<std::string> failure;
    bool ended = false;
    std::string display_name;
    std::thread thread;
    float scale = 1.0f;
    // The environment the loop changed, put back once it ended.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_environment;
};

RealLoop::RealLoop(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

vesk::Result<std::unique_ptr<RealLoop>> RealLoop::start(const PrivateDisplay& display, Factory factory,
                                                        RealLoopOptions options)
{
    auto shared = std::make_shared<Shared>();
    for (const char* name : {"DISPLAY", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // The value is copied, since the setenv calls below may invalidate the pointer from
        // getenv. No value records that the variable was unset, which differs from set but empty
        // when it is put back.
        shared->saved_environment.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    park_pointer(display.name());
    shared->display_name = display.name();

    // Started after the environment is in place, because SDL picks its driver and display from it
    // on this thread.
    shared->thread = std::thread([shared, factory = std::move(factory), options = std::move(options)] {
        launch::AppDescriptor descriptor{.application_id = options.application_id};
        if (options.keep_window_state)
            descriptor.persistence_opener = &persist::open;
        descriptor.serve_actions = options.serve_actions;
        descriptor.action_hook = options.action_hook;
        launch::LoopHooks hooks;
        hooks.factory = factory;
        hooks.window_size = options.size;
        hooks.started = [&](Runtime& runtime) {
            std::lock_guard guard(shared->mutex);
            shared->wake.emplace(runtime.wake_handle());
            shared->scale = runtime.viewport().display_scale;
        };
        // Input that reaches no widget fails the test, as in the harness.
        hooks.dispatch = [](Runtime& runtime, const Event& event) {
            if (const Routed routed = route(runtime, event); routed.missed)
                fail_missed_input(*routed.missed);
        };
        hooks.presented = [&](Runtime& runtime) {
            constexpr std::size_t kept = 256;
            std::lock_guard guard(shared->mutex);
            shared->repaints.push_back(painted(runtime));
            if (shared->repaints.size() > kept)
                shared->repaints.pop_front();
        };
        hooks.after_frame = [&](Runtime& runtime) {
            std::deque<std::function<void(Runtime&)>> due;
            {
                std::lock_guard guard(shared->mutex);
                shared->last = painted(runtime);
                // These flags belong to work run after an earlier frame. Work taken from the queue
                // below adds its flag only when it runs, so work run after frame 5 is answered
                // after frame 6.
                for (auto& done : shared->awaiting_frame)
                    *done = true;
                shared->awaiting_frame.clear();
                due.swap(shared->work);
            }
            shared->changed.notify_all();
            // Runs without the mutex, because each queued item locks it itself to register its
            // flag.
            for (auto& work : due)
                work(runtime);
            // Work runs between frames, where nothing owes the tree a frame:
            // what it changed (a page it opened, whose workers have no wake
            // before their first synchronisation) is taken in a frame of its
            // own, as input is, before its caller goes on.
            if (!due.empty())
                runtime.wake_handle().wake();
        };
        auto ran = launch::run_with_hooks(descriptor, hooks);
        {
            std::lock_guard guard(shared->mutex);
            if (!ran)
                shared->failure = ran.error().text;
            // Work that ended the loop has run all the same.
            for (auto& done : shared->awaiting_frame)
                *done = true;
            shared->awaiting_frame.clear();
            shared->ended = true;
        }
        shared->changed.notify_all();
    });

    std::unique_ptr<RealLoop> loop(new RealLoop(shared));
    std::unique_lock guard(shared->mutex);
    // Waits for the first frame or the end of the loop, so a start that fails early is reported
    // without waiting out the patience.
    shared->changed.wait_for(guard, patience, [&] { return shared->last.has_value() || shared->ended; });
    if (!shared->last) {
        std::string why = shared->failure.value_or(shared->ended ? "the loop ended" : "no frame was painted in time");
        guard.unlock();
        return vesk::fail("the real loop did not start: " + why);
    }
    return loop;
}

// Asks the loop to quit as closing the window would, joins its thread and only then restores the
// environment, which the loop may read until it has ended.
RealLoop::~RealLoop()
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    bool pushed = false;
    {
        std::lock_guard guard(shared_->mutex);
        // Checked and pushed under the mutex, so the loop cannot be marked as ended in between.
        // The wake comes after the lock is released, because wake_loop takes the same mutex.
        pushed = !shared_->ended && SDL_PushEvent(&quit) == 1;
    }
    if (pushed)
        wake_loop();
    if (shared_->thread.joinable())
        shared_->thread.join();
    for (const auto& [name, value] : shared_->saved_environment) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

// A pushed event sits in SDL's queue and makes no descriptor readable, so a sleeping loop has to
// be woken to find it. The handle is copied out so that the mutex is not held during the wake.
void RealLoop::wake_loop() const
{
    std::optional<WakeHandle> wake;
    {
        std::lock_guard guard(shared_->mutex);
        wake = shared_->wake;
    }
    if (wake)
        wake->wake();
}

namespace {

// Window coordinates of a logical point: the window is in device pixels on
// X11.
int window_coordinate(double logical, float scale) { return static_cast<int>(std::lround(logical * scale)); }

// A single click's press (SDL_MOUSEBUTTONDOWN) or release of `button` at a
// logical point.
SDL_Event button_event(Uint32 type, Point logical, std::uint8_t button, float scale)
{
    SDL_Event e{};
    e.type = type;
    e.button.button = sdl_button(button);
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    // At scale 1.5 a logical 10.3 gives 15.45 and is sent as device pixel 15.
    e.button.x = window_coordinate(logical.x, scale);
    e.button.y = window_coordinate(logical.y, scale);
    return e;
}

} // namespace

void RealLoop::move(Point logical)
{
    // Only the position is filled in: the event names no held buttons, even between a press and a
    // release.
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = window_coordinate(logical.x, shared_->scale);
    e.motion.y = window_coordinate(logical.y, shared_->scale);
    SDL_PushEvent(&e);
    wake_loop();
}

void RealLoop::press(Point logical, std::uint8_t button)
{
    SDL_Event e = button_event(SDL_MOUSEBUTTONDOWN, logical, button, shared_->scale);
    SDL_PushEvent(&e);
    wake_loop();
}

void RealLoop::release(Point logical, std::uint8_t button)
{
    SDL_Event e = button_event(SDL_MOUSEBUTTONUP, logical, button, shared_->scale);
    SDL_PushEvent(&e);
    wake_loop();
}

void RealLoop::click(Point logical, std::uint8_t button)
{
    press(logical, button);
    release(logical, button);
}

void RealLoop::wheel(Point logical, double notches)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    // SDL carries whole notches and the exact value side by side: 1.4 notches are sent as 1 here
    // and 1.4 in preciseY. Positive values turn the wheel away from the person.
    e.wheel.y = static_cast<Sint32>(std::lround(notches));
    e.wheel.preciseY = static_cast<float>(notches);
    e.wheel.mouseX = window_coordinate(logical.x, shared_->scale);
    e.wheel.mouseY = window_coordinate(logical.y, shared_->scale);
    SDL_PushEvent(&e);
    wake_loop();
}

// Sends the press and the release together, and no text event; text that a field should receive
// goes through type().
void RealLoop::key(Key key, Modifiers modifiers, char character)
{
    SDL_Event e{};
    e.key.keysym.sym = keycode_of(key, character);
    e.key.keysym.mod = sdl_modifiers(modifiers);
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    // SDL copies the event into its queue, so the same variable can be turned into the release.
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
    wake_loop();
}

void RealLoop::type(std::string_view text)
{
    // SDL carries committed text in pieces of at most 31 bytes, never
    // splitting a character.
    while (!text.empty()) {
        std::size_t take = std::min<std::size_t>(text.size(), SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to where
        // that character starts. With 30 plain letters and a three-byte character, the cut at 31
        // would fall inside the character; it moves to 30, and the character goes whole into the
        // next piece.
        while (take < text.size() && take > 0 && (static_cast<unsigned char>(text[take]) & 0xc0) == 0x80)
            --take;
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::memcpy(e.text.text, text.data(), take);
        SDL_PushEvent(&e);
        text.remove_prefix(take);
    }
    wake_loop();
}

// Before any frame has been recorded, this is an empty frame.
PaintedFrame RealLoop::last_frame() const
{
    std::lock_guard guard(shared_->mutex);
    return shared_->last.value_or(PaintedFrame{});
}

// Pass the number of a frame already seen to get what was presented since. Frames dropped from the
// limited list are missing from the result.
std::vector<PaintedFrame> RealLoop::repaints_after(std::uint64_t after) const
{
    std::lock_guard guard(shared_->mutex);
    std::vector<PaintedFrame> out;
    for (const PaintedFrame& frame : shared_->repaints)
        if (frame.number > after)
            out.push_back(frame);
    return out;
}

// A latest frame that already passes is returned at once. The test runs with the mutex held, so it
// must not call back into this RealLoop. Frames that follow each other quickly may be skipped, as
// only the latest is looked at on each wake-up; repaints_after lists them.
std::optional<PaintedFrame> RealLoop::wait_for_frame(const std::function<bool(const PaintedFrame&)>& test,
                                                     std::chrono::milliseconds bound)
{
    std::unique_lock guard(shared_->mutex);
    std::optional<PaintedFrame> found;
    shared_->changed.wait_for(guard, bound, [&] {
        if (shared_->last && test(*shared_->last))
            found = shared_->last;
        return found.has_value() || shared_->ended;
    });
    return found;
}

std::optional<PaintedFrame> RealLoop::wait_for_text(std::string_view text, std::chrono::milliseconds bound)
{
    return wait_for_frame([&](const PaintedFrame& frame) { return frame.shows(text); }, bound);
}

// Runs the work on the loop thread and returns true once a later frame has taken in its changes,
// or the loop ended after running it. It must not be called from the loop thread, which would then
// wait for a frame that only it can run.
bool RealLoop::on_loop(const std::function<void(Runtime&)>& work, std::chrono::milliseconds bound)
{
    auto done = std::make_shared<bool>(false);
    {
        std::lock_guard guard(shared_->mutex);
        if (shared_->ended)
            return false;
        shared_->work.push_back([shared = shared_, done, work](Runtime& runtime) {
            work(runtime);
            std::lock_guard guard(shared->mutex);
            shared->awaiting_frame.push_back(done);
        });
    }
    wake_loop();
    std::unique_lock guard(shared_->mutex);
    // The end of the loop also stops the wait, and the flag then tells whether the work had run.
    bool finished = shared_->changed.wait_for(guard, bound, [&] { return *done || shared_->ended; }) && *done;
    return finished;
}

// Searches the tree depth first, parents before children, for a widget whose id or accessibility
// label equals the name. The search runs through on_loop, because the tree belongs to the loop
// thread.
std::optional<Point> RealLoop::centre_of(std::string_view name)
{
    std::optional<Point> centre;
    on_loop([&](Runtime& runtime) {
        std::function<bool(Widget&)> walk = [&](Widget& widget) {
            auto id = widget.widget_id();
            auto node = widget.accessibility();
            if ((id && *id == name) || (node && node->label == name)) {
                // A match with a zero rectangle has no place to click, so the search goes on to
                // its children and the widgets after it.
                if (!widget.get_rect().is_zero()) {
                    centre = widget.get_rect().center();
                    return true;
                }
            }
            for (Widget* child : widget.children_mut())
                if (walk(*child))
                    return true;
            return false;
        };
        walk(runtime.root());
    });
    return centre;
}

bool RealLoop::running() const
{
    std::lock_guard guard(shared_->mutex);
    return !shared_->ended;
}

} // namespace vesk_ui::testing

namespace vesk_ui::testing {

std::optional<WindowFrame> RealLoop::window_frame() const
{
    // The loop's is the only window on its private display.
    auto frames = mapped_windows(shared_->display_name);
    // Without a mapped window, as before it is shown or after it is closed, there is no frame to
    // report.
    if (frames.empty())
        return std::nullopt;
    return frames.front();
}

} // namespace vesk_ui::testing
