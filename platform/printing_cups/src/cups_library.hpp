#pragma once

#include <cups/cups.h>

// libcups, loaded when printing is first used instead of at start: it brings
// some thirty libraries of its own (TLS, Kerberos, Avahi) that a session
// without printers never needs, and a system without it still starts.
namespace printing_cups::detail {

#define VESK_CUPS_FUNCTIONS(X)                                                                                      \
    X(cupsDoRequest) X(cupsEncryption) X(cupsEnumDests) X(cupsGetOption) X(cupsLastError) X(cupsLastErrorString) X(cupsServer)       \
    X(cupsSetPasswordCB2) X(cupsSetServer) X(cupsUser) X(httpAssembleURI) X(httpClose) X(httpConnect2)             \
    X(httpSeparateURI) X(httpSetTimeout) X(ippAddBoolean) X(ippAddInteger) X(ippAddString) X(ippAddStrings)        \
    X(ippDelete) X(ippErrorString) X(ippFindAttribute) X(ippFirstAttribute) X(ippGetBoolean) X(ippGetCount)        \
    X(ippGetGroupTag) X(ippGetInteger) X(ippGetName) X(ippGetOctetString) X(ippGetStatusCode) X(ippGetString)      \
    X(ippGetValueTag) X(ippNewRequest) X(ippNextAttribute) X(ippPort)

struct CupsLibrary {
#define VESK_CUPS_MEMBER(name) decltype(&::name) name = nullptr;
    VESK_CUPS_FUNCTIONS(VESK_CUPS_MEMBER)
#undef VESK_CUPS_MEMBER
};

// The library, or none when it is not installed (or lacks a function).
// Loaded once; the answer never changes afterwards.
const CupsLibrary* load_cups();

// The loaded library; only called once load_cups() answered one.
const CupsLibrary& cups();

} // namespace printing_cups::detail
