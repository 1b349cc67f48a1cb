// A wire from the board's TX pad to its RX pad: every edge goes across as
// it came, so the board hears itself at whatever settings it uses.
#include "sim/board/parts/uart_peer.h"

namespace {

class jumper : public tn_uart_peer {
public:
    jumper(int tx_pad, int rx_pad) : tn_uart_peer("jumper", tx_pad, rx_pad, tn_uart_line{}) {}

    tn_uart_peer_status status() override {
        tn_uart_peer_status s = tn_uart_peer::status();
        s.line = "any";
        return s;
    }

protected:
    void heard(const tn_uart_wave& wave) override {
        {
            std::lock_guard<std::mutex> g(m_);
            note("carried " + std::to_string(wave.size()) + " edges");
        }
        send_wave(wave);
    }
};

}  // namespace

std::unique_ptr<tn_uart_peer> tn_uart_jumper_new(int tx_pad, int rx_pad) {
    return std::make_unique<jumper>(tx_pad, rx_pad);
}
