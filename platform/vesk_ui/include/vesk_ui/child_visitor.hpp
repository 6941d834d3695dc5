#pragma once

#include <memory>
#include <type_traits>

namespace vesk_ui {

class Widget;

// What a walk over a widget's children calls for each child. The toolkit
// walks the whole tree several times a frame, so this keeps only the
// callable's address and never allocates; it must not outlive the call it
// is handed to. A callable answering bool stops the walk by answering
// true; one answering nothing visits every child.
class ChildVisitor {
public:
    template <typename Fn>
        requires(!std::is_same_v<std::remove_cvref_t<Fn>, ChildVisitor> &&
                 (std::is_same_v<std::invoke_result_t<Fn&, Widget&>, void> ||
                  std::is_same_v<std::invoke_result_t<Fn&, Widget&>, bool>))
    ChildVisitor(Fn&& fn) noexcept  // implicit, so a lambda is passed as it is
        : callable_(const_cast<void*>(static_cast<const void*>(std::addressof(fn)))),
          call_(&call<std::remove_reference_t<Fn>>)
    {
    }

    // True when the walk stops at this child.
    bool operator()(Widget& child) const { return call_(callable_, child); }

private:
    template <typename Fn>
    static bool call(void* callable, Widget& child)
    {
        Fn& fn = *static_cast<Fn*>(callable);
        if constexpr (std::is_void_v<std::invoke_result_t<Fn&, Widget&>>) {
            fn(child);
            return false;
        } else {
            return fn(child);
        }
    }

    void* callable_;
    bool (*call_)(void*, Widget&);
};

} // namespace vesk_ui
