#include "shared_reads.hpp"

namespace system_backend::detail {

// Ends the reading of the thread that took it. Made in place and never
// copied: a copy's end would end the reading too.
class SharedReads::Hold {
public:
    Hold(std::shared_ptr<SharedReads> reads, std::thread::id reader) : reads_(std::move(reads)), reader_(reader) {}
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { reads_->release(reader_); }

private:
    std::shared_ptr<SharedReads> reads_;
    std::thread::id reader_;
};

std::shared_ptr<void> SharedReads::hold()
{
    const auto reader = std::this_thread::get_id();
    {
        std::lock_guard guard(mutex_);
        ++readings_[reader].holds;
    }
    return std::make_shared<Hold>(shared_from_this(), reader);
}

void SharedReads::release(std::thread::id reader)
{
    std::lock_guard guard(mutex_);
    if (auto reading = readings_.find(reader); reading != readings_.end() && --reading->second.holds == 0)
        readings_.erase(reading);
}

} // namespace system_backend::detail
