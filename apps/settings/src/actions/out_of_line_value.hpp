#pragma once

// An operation's construction, copy, move, destruction and equality,
// declared in its class and defined once in its family's source file:
// inline, copying or comparing the variant instantiates it whole, which is
// costly to compile in every file that passes an operation on.
#define VESK_OUT_OF_LINE_VALUE(T)                                                                                      \
    T();                                                                                                               \
    T(const T&);                                                                                                       \
    T(T&&) noexcept;                                                                                                   \
    T& operator=(const T&);                                                                                            \
    T& operator=(T&&) noexcept;                                                                                        \
    ~T();                                                                                                              \
    bool operator==(const T&) const

#define VESK_DEFINE_OUT_OF_LINE_VALUE(T)                                                                               \
    T::T() = default;                                                                                                  \
    T::T(const T&) = default;                                                                                          \
    T::T(T&&) noexcept = default;                                                                                      \
    T& T::operator=(const T&) = default;                                                                               \
    T& T::operator=(T&&) noexcept = default;                                                                           \
    T::~T() = default;                                                                                                 \
    bool T::operator==(const T&) const = default
