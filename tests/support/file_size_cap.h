// A disk that fills up part way through a write: while it stands, this process
// can write no file past `bytes` (the write fails as on a full disk, with no
// signal), and the limit before it comes back when it goes.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace kntest {

class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_Before);
        m_Signal = signal(SIGXFSZ, SIG_IGN);
        rlimit capped = m_Before;
        capped.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &capped);
    }
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &m_Before);
        signal(SIGXFSZ, m_Signal);
    }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

private:
    rlimit m_Before{};
    sighandler_t m_Signal = SIG_DFL;
};

}  // namespace kntest
