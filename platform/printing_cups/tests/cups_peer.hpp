/*
 * Brings up three child processes for a test and hands out the addresses and folders through which
 * they are reached. The CupsPeer constructor starts bus, printer and scheduler in that order and
 * gives up at the first that fails, so a test has to check ready() before it uses the rest. Each
 * start step writes what its child needs, launches it and waits until it can be reached. The
 * destructor stops the children in reverse order.
 */
#pragma once

// Test support: a private CUPS scheduler with an IPP Everywhere printer
// (ippeveprinter), each a foreground child with its configuration, spool and
// logs in one temporary folder. ippeveprinter will not start without a
// D-Bus bus, so a private one is started for it.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/testing/temp_dir.hpp"
#include "base/testing/peer_process.hpp"

namespace cups_testing {

using vesk::testing::accepts;
using vesk::testing::free_port;
using vesk::testing::Process;

class CupsPeer {
public:
    // `policy_limits` go into the scheduler's default policy, e.g. a
    // <Limit> block that requires a user for some operations.
    explicit CupsPeer(std::string policy_limits = {}) : policy_limits_(std::move(policy_limits))
    {
        ::chmod(dir_.path().c_str(), 0711);
        // The order matters: the printer is handed the address of the bus socket, so the bus has
        // to be there first.
        ok_ = start_bus() && start_printer() && start_scheduler();
    }
    ~CupsPeer()
    {
        // Stopped here, before any member is destroyed, so the children end while their folder
        // still exists, and the bus goes after the printer that uses it.
        scheduler_.stop();
        printer_.stop();
        bus_.stop();
    }
    // The children belong to one object; a copy would stop them a second time.
    CupsPeer(const CupsPeer&) = delete;
    CupsPeer& operator=(const CupsPeer&) = delete;

    // When this is false, the step that failed has already recorded a test failure with its
    // reason.
    bool ready() const { return ok_; }
    std::string server() const { return fmt::format("127.0.0.1:{}", cups_port_); }
    std::string printer_uri() const { return fmt::format("ipp://127.0.0.1:{}/ipp/print", ipp_port_); }
    const std::filesystem::path& dir() const { return dir_.path(); }
    // Where the printer keeps the documents it received.
    std::filesystem::path printed() const { return dir_.path() / "ipp/spool"; }
    // Freezes the scheduler (SIGSTOP): it still takes connections and
    // answers none; `resume_scheduler` lets it go on.
    void pause_scheduler() const { scheduler_.pause(); }
    void resume_scheduler() const { scheduler_.resume(); }

private:
    std::string t() const { return dir_.path().string(); }

    // The temporary stream closes at the end of the statement, so the text is written out before a
    // child that reads it starts.
    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

    bool start_bus()
    {
        std::filesystem::create_directories(t() + "/dbus");
        write(t() + "/dbus/bus.conf",
              fmt::format(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:path={0}/dbus/bus.sock</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>
)",
                          t()));
        // --nofork keeps the daemon itself as the child, so stopping bus_ ends the bus and not
        // just a parent process.
        bus_ = Process({"dbus-daemon", "--config-file=" + t() + "/dbus/bus.conf", "--nofork", "--nopidfile"}, {},
                      t() + "/dbus/bus.log");
        auto socket = t() + "/dbus/bus.sock";
        // The socket file appears when the bus sets up its listener, which makes it the sign to
        // wait for; a started process alone is too early for the printer.
        if (!bus_.started() || !bus_.wait_until([&] { return std::filesystem::exists(socket); })) {
            ADD_FAILURE() << "dbus-daemon did not start; scripts/setup installs it";
            return false;
        }
        return true;
    }

    // -k makes ippeveprinter keep the received documents in the spool folder, where printed() lets
    // tests look for them. -r off turns its DNS-SD announcement off, and HOME points into the
    // temporary folder instead of the user's own.
    bool start_printer()
    {
        std::filesystem::create_directories(t() + "/ipp/spool");
        std::filesystem::create_directories(t() + "/home");
        // A port found free can be taken by another process before the child listens on it, so
        // each of up to five attempts picks a new one.
        for (int attempt = 0; attempt < 5; ++attempt) {
            ipp_port_ = free_port();
            // -c /bin/true finishes each job at once instead of imitating
            // the time a page takes.
            printer_ = Process({"ippeveprinter", "-p", std::to_string(ipp_port_), "-n", "localhost", "-r", "off", "-d",
                                t() + "/ipp/spool", "-k", "-c", "/bin/true", "-f",
                                "application/pdf,image/pwg-raster,image/urf", "Test Printer"},
                               {{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + t() + "/dbus/bus.sock"},
                                {"HOME", t() + "/home"}},
                               t() + "/ipp/printer.log");
            if (printer_.wait_until([&] { return accepts(ipp_port_); }))
                return true;
        }
        ADD_FAILURE() << "ippeveprinter did not start listening";
        return false;
    }

    bool start_scheduler()
    {
        for (auto sub : {"/cups/etc/ppd", "/cups/etc/ssl", "/cups/spool/tmp", "/cups/cache", "/cups/state", "/cups/log",
                         "/cups/run"})
            std::filesystem::create_directories(t() + sub);
        // Written once, as nothing in it depends on the port; cupsd.conf names the port and is
        // written again for each attempt.
        write(t() + "/cups/cups-files.conf",
              fmt::format("ServerRoot {0}/cups/etc\nRequestRoot {0}/cups/spool\nTempDir {0}/cups/spool/tmp\n"
                          "CacheDir {0}/cups/cache\nStateDir {0}/cups/state\nAccessLog {0}/cups/log/access_log\n"
                          "ErrorLog {0}/cups/log/error_log\nPageLog {0}/cups/log/page_log\nPrintcap {0}/cups/printcap\n"
                          "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nFileDevice No\n",
                          t()));
        for (int attempt = 0; attempt < 5; ++attempt) {
            cups_port_ = free_port();
            // policy_limits_ lands directly before the "<Limit All>" line, so a text that is not
            // empty has to consist of whole lines and end in a newline.
            write(t() + "/cups/cupsd.conf",
                  fmt::format("LogLevel debug\nMaxLogSize 0\nListen 127.0.0.1:{1}\nListen {0}/cups/run/cups.sock\n"
                              "Browsing No\nBrowseLocalProtocols none\nDefaultShared No\nWebInterface No\n"
                              "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                              "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n"
                              "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n{2}  <Limit All>\n"
                              "    Order deny,allow\n  </Limit>\n</Policy>\n",
                              t(), cups_port_, policy_limits_));
            // -f keeps cupsd in the foreground as this object's child; -c and -s make it read the
            // two files written here instead of the system's.
            scheduler_ = Process({"cupsd", "-f", "-c", t() + "/cups/cupsd.conf", "-s", t() + "/cups/cups-files.conf"});
            if (scheduler_.wait_until([&] { return accepts(cups_port_); }))
                return true;
        }
        ADD_FAILURE() << "cupsd did not start listening";
        return false;
    }

    std::string policy_limits_;
    // Declared before the processes, so it is destroyed after them.
    vesk::testing::TempDir dir_;
    Process bus_;
    Process printer_;
    Process scheduler_;
    int ipp_port_ = 0;
    int cups_port_ = 0;
    bool ok_ = false;
};

} // namespace cups_testing
