// A scripted peer: it collects what the board sends and, when that ends with
// a rule's expected bytes, sends the rule's reply (after the request's last
// stop bit) and starts collecting afresh. It can also hold the board's CTS.
#include "sim/board/parts/uart_peer.h"

#include <algorithm>

#include "sim/board/pads/pads.h"

namespace {

class scripted : public tn_uart_peer {
public:
    scripted(int tx_pad, int rx_pad, tn_uart_line line, std::vector<tn_uart_rule> rules, int cts_pad)
        : tn_uart_peer("scripted", tx_pad, rx_pad, line), rules_(std::move(rules)), cts_pad_(cts_pad) {}

    bool hold(bool held) override;

protected:
    void received(const std::vector<tn_uart_received>& frames) override {
        const tn_uart_rule* match = nullptr;
        {
            std::lock_guard<std::mutex> g(m_);
            for (const tn_uart_received& r : frames) {
                input_.push_back(static_cast<uint8_t>(r.value));
            }
            for (const tn_uart_rule& rule : rules_) {
                if (!rule.expect.empty() && input_.size() >= rule.expect.size() &&
                    std::equal(rule.expect.rbegin(), rule.expect.rend(), input_.rbegin())) {
                    match = &rule;
                    input_.clear();
                    break;
                }
            }
        }
        if (match != nullptr) {
            send(match->reply);
        }
    }

private:
    const std::vector<tn_uart_rule> rules_;
    const int cts_pad_;
    int cts_driver_ = -1;
    tn_bytes input_;
};

}  // namespace

std::unique_ptr<tn_uart_peer> tn_uart_scripted_new(int tx_pad, int rx_pad, tn_uart_line line,
                                                   std::vector<tn_uart_rule> rules, int cts_pad) {
    return std::make_unique<scripted>(tx_pad, rx_pad, line, std::move(rules), cts_pad);
}

// The peer's RTS on the board's CTS: low lets the board send.
bool scripted::hold(bool held) {
    if (cts_pad_ < 0) {
        return false;
    }
    if (cts_driver_ < 0) {
        cts_driver_ = tn_pads_driver(("uart scripted rts " + tn_pad_name(cts_pad_)).c_str());
    }
    tn_pads_set(cts_pad_, cts_driver_, held ? tn_drive::high : tn_drive::low);
    return true;
}
