// Writes the seeds of the RTP fuzzers from the stand-in's clips: packet
// lists of each packetisation, and the clips' parameter sets and slices.
#include "../rtp_fixture.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

// A file that can't be opened is skipped without a word, and the remaining seeds are still
// written.
static void write(const std::string &path, const Bytes &b)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return;
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
}

// Builds the layout for_each_packet reads: the configuration byte, then each packet behind its
// big-endian length, 300 bytes giving 0x01 0x2C. At most max packets are kept.
static Bytes framed(uint8_t cfg, const std::vector<RtpPacket> &packets, size_t max)
{
    Bytes out{cfg};
    for (size_t i = 0; i < packets.size() && i < max; ++i) {
        const Bytes &p = packets[i].data;
        out.push_back(static_cast<uint8_t>(p.size() >> 8));
        out.push_back(static_cast<uint8_t>(p.size()));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return 1;
    std::string dir = argv[1];
    for (const char *sub : {"/hold", "/video", "/params"}) {
        std::string d = dir + sub;
        // An already existing directory makes mkdir fail harmlessly, so the result is not looked
        // at. The parent has to come first.
        mkdir(dir.c_str(), 0755);
        mkdir(d.c_str(), 0755);
    }
    int n = 0;
    for (bool h265 : {false, true}) {
        std::vector<AccessUnit> aus = load_clip(h265 ? "ch0_sub.h265" : "ch0_sub.h264", h265);
        if (aus.size() > 4)
            aus.resize(4);
        for (Pack pack : {Pack::Single, Pack::FuA, Pack::StapA}) {
            RtpOptions o;
            // The small size makes more NAL units split into fragments.
            o.mtu = pack == Pack::FuA ? 300 : 1200;
            // The running number varies the header: seed 0 is plain, seed 1 has padding 1, one
            // CSRC and the replay extension, seed 2 has padding 2 only.
            o.padding = n % 3;
            o.csrc = n % 2;
            o.replayExt = n % 4 == 1;
            // Starting at 65533, the sequence number wraps to 0 at the fourth packet.
            std::vector<RtpPacket> pk = packetise(aus, h265, pack, o, 65533);
            std::string id = std::to_string(n++);
            write(dir + "/video/" + id, framed(h265 ? 1 : 0, pk, 40));
            // Configuration 3 makes the hold fuzzer release held packets after every fourth one.
            write(dir + "/hold/" + id, framed(3, pk, 12));
        }
        for (const Nal &nal : aus[0].nals) {
            int t = nal.type(h265);
            bool set = h265 ? (t == 33 || t == 34) : t == 7;
            bool slice = h265 ? t <= 21 : (t == 1 || t == 5);
            if (!set && !slice)
                continue;
            int hl = h265 ? 2 : 1;
            // Matches the bits fuzz_rtp_params reads. Only five bits of the type fit, so H.265
            // type 33 is stored as 1 and gives 0x42.
            uint8_t cfg = static_cast<uint8_t>((h265 ? 0x40 : 0) | ((t & 0x1f) << 1));
            Bytes b{cfg};
            // The NAL header is left out because its type travels in the configuration byte. The
            // cut at 200 counts from the start of the NAL, header included.
            b.insert(b.end(), nal.data.begin() + hl,
                     nal.data.begin() + std::min<size_t>(nal.data.size(), 200));
            write(dir + "/params/" + std::to_string(n++), b);
        }
    }
    return 0;
}
