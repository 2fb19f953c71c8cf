// The F3DQRN camera and billboard traces. Their switches are read once per process, so every case
// runs in a child process of its own, where the switch is set (or not) before the first event.

#include "qrn_fixture.hpp"

#include "test_support/child_process.hpp"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace qrn_trace_test {

using namespace RE64;

const float4x4 Camera(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, -2, 3, 1);
const float4x4 Object(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1);

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class QRNTraceTest : public re64_test::QRNTest {
protected:
    // Slot 0 the camera, slot 1 the object with this identity, an anchor vertex in slot 0 and the
    // billboard mode on.
    void prepareBillboards(uint32_t id) {
        rsp.setMatrixQRN(storeMatrix(0, Camera), 0, false, 0);
        rsp.setMatrixQRN(storeMatrix(1, Object), 1, true, id);
        storeRecord(VertexArea, 1, 2, 3, 0xFFFFFFFF);
        rsp.billboard = 0;
        rsp.setVertexQRN(VertexArea, 1, 0);
        rsp.billboard = 1;
    }

    // A billboard load of one vertex into slot 5, and on standard output the line the trace is
    // expected to print for it.
    void billboardWithExpectedLine() {
        rsp.setVertexQRN(VertexArea, 1, 5);
        const uint32_t anchor = rsp.vertexIndices[0];
        std::printf("DWG_A189_BILLBOARD workload=%llu matrix=%u transform=%u id=%u anchor=%u anchor_transform=%u "
                    "vertex=%u count=1 source=%u\n",
                    static_cast<unsigned long long>(state.lastWorkloadId + 1), rsp.slotAddresses[1], rsp.worldIndex,
                    rsp.slotIds[1], anchor, unsigned(data().worldIndices[anchor]), rsp.vertexIndices[5], VertexArea);
    }
};

TEST_F(QRNTraceTest, MatrixLoadsInTheWatchedWorkloadsArePrinted) {
    const dwg::test::ChildResult result = dwg::test::run_in_child([&] {
        setenv("DWG_UNTAGGED_CAMERA_TRACE", "", 1); // set is enough
        // Four bones at 0x100000, vertex offset 0x20.
        rsp.setDMAOffsetsQRN(0xBF100000, 0x44000020);
        re64_test::storeFixedMatrix(0x100040, Object);
        re64_test::storeFixedMatrix(0x100080, Object);
        for (uint64_t workload : {2078u, 2079u, 2091u, 2092u}) {
            state.lastWorkloadId = workload;
            rsp.setMatrixQRN(0x40, 2, true, 0);
            rsp.setMatrixQRN(0x80, 3, false, 0x1234);
        }
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string bone = " id=1073872904 address=1048640 base=1048576 vertex_base=32";
    const std::string tagged = " id=4660 address=1048704 base=1048576 vertex_base=32";
    EXPECT_EQ(linesOf(result.err),
              (std::vector<std::string>{
                  "DWG_A186_ACQUIRE workload=2080 slot=2 multiply=1" + bone + " prior_ids=0,0,1073872904,4660",
                  "DWG_A186_ACQUIRE workload=2080 slot=3 multiply=0" + tagged + " prior_ids=0,0,1073872904,4660",
                  "DWG_A186_ACQUIRE workload=2092 slot=2 multiply=1" + bone + " prior_ids=0,0,1073872904,4660",
                  "DWG_A186_ACQUIRE workload=2092 slot=3 multiply=0" + tagged + " prior_ids=0,0,1073872904,4660",
              }));
}

TEST_F(QRNTraceTest, NothingIsPrintedWithoutTheSwitches) {
    const dwg::test::ChildResult result = dwg::test::run_in_child([&] {
        unsetenv("DWG_UNTAGGED_CAMERA_TRACE");
        unsetenv("DWG_SPRITE_TRACE");
        state.lastWorkloadId = 2085;
        prepareBillboards(0x20000001);
        rsp.setVertexQRN(VertexArea, 1, 5);
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

TEST_F(QRNTraceTest, BillboardLoadsArePrintedForSpriteMatricesOrInTheWatchedWorkloads) {
    struct Case {
        uint64_t workload;
        uint32_t id;
        bool printed;
    };
    const Case cases[] = {{2078, 0x20000005, false}, {2079, 0x55, true},        {2091, 0x55, true},
                          {2092, 0x55, false},       {3000, 0x20000000, true},  {3000, 0x2FFFFFFF, true},
                          {3000, 0x30000000, false}, {3000, 0x1FFFFFFF, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("workload " + std::to_string(c.workload) + " id " + std::to_string(c.id));
        const dwg::test::ChildResult result = dwg::test::run_in_child([&] {
            setenv("DWG_SPRITE_TRACE", "1", 1);
            state.lastWorkloadId = c.workload;
            prepareBillboards(c.id);
            billboardWithExpectedLine();
        });
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, c.printed ? result.out : "");
        EXPECT_NE(result.out, "");
    }
}

TEST_F(QRNTraceTest, TheBillboardTraceStopsAfter16384Lines) {
    const dwg::test::ChildResult result = dwg::test::run_in_child([&] {
        setenv("DWG_SPRITE_TRACE", "1", 1);
        state.lastWorkloadId = 3000;
        prepareBillboards(0x20000001);
        for (int i = 0; i < 16385; ++i) {
            billboardWithExpectedLine();
        }
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> printed = linesOf(result.err);
    const std::vector<std::string> expected = linesOf(result.out);
    ASSERT_EQ(expected.size(), 16385u);
    ASSERT_EQ(printed.size(), 16384u);
    EXPECT_TRUE(std::equal(printed.begin(), printed.end(), expected.begin()));
}

} // namespace qrn_trace_test
