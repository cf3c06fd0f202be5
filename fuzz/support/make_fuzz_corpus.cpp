// Writes the seed corpus of every fuzz target into <fuzz folder>/<target>/corpus/, with the
// system's own writers where it has them: small files of each kind a user's folder holds,
// and command texts of each verb group.
//   make_fuzz_corpus <source>/fuzz
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "controls/paths.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/loader_fixture.h"
#include "platform/files.h"
#include "plugins/tomsel/ct_slice_fixture.h"
#include "viewer/browser/browser_test_support.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/trace_file.h"
#include "viewer/data/view_settings.h"
#include "viewer/data/zero_run_coding.h"
#include "viewer/interaction/annotations.h"
#include "viewer/link/seq_records.h"
#include "viewer/link/view_link.h"
#include "viewer/tracing/track_file.h"

namespace fs = std::filesystem;
using namespace volmira;

namespace {

// Set once from the command line in main, before the first Put, which builds every output path
// from it.
std::string root;

// A seed of the same name is replaced and other files in the corpus folder stay, so a renamed seed
// leaves its old file behind.
void Put(const std::string& target, const std::string& name, const void* bytes, size_t size) {
  const fs::path folder = fs::path(root) / target / "corpus";
  fs::create_directories(folder);
  fuzz::WriteBytes((folder / name).string(), static_cast<const uint8_t*>(bytes), size);
}
void Put(const std::string& target, const std::string& name, const std::string& bytes) {
  Put(target, name, bytes.data(), bytes.size());
}
void PutFile(const std::string& target, const std::string& name, const std::string& path) {
  // A file that cannot be read becomes an empty seed instead of stopping the run.
  Put(target, name, platform::ReadFileBytes(path).value_or(std::string()));
}
template <typename T>
void PutVector(const std::string& target, const std::string& name, const std::vector<T>& v) {
  // The elements go out as they lie in memory, so T must be a plain value type, and multi-byte
  // values take the byte order of the machine that runs this.
  Put(target, name, v.data(), v.size() * sizeof(T));
}

// The voxel block of a zvol container: float or 16-bit values.
std::string ZvolVoxels(size_t n, int valueBytes) {
  std::string b;
  for (size_t i = 0; i < n; ++i) {
    if (valueBytes == 4) {
      const float v = float(i % 97) * 0.5f;
      b.append(reinterpret_cast<const char*>(&v), 4);
    } else {
      const uint16_t v = uint16_t(i * 37 % 4000);
      // Low byte first, whatever the machine: i = 100 gives 3700, or 0x0E74, written as 74 0E.
      b.push_back(char(v)), b.push_back(char(v >> 8));
    }
  }
  return b;
}

// The mode is prepended as a counted character, so a mode of zero is kept as a real first byte
// instead of ending the string.
std::string WithMode(char mode, const std::string& text) { return std::string(1, mode) + text; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_corpus <source>/fuzz\n");
    return 2;
  }
  root = argv[1];
  const std::string data = fuzz::SmallDataSet();
  // The sample set's .mhd and .kdz share the raw file's name, so the path without its extension
  // reaches each of them.
  const std::string base = GetPathWithoutExt(data);
  SilentReporter reporter;

  // Volumes and their headers.
  PutFile("kdz", "sample.kdz", base + ".kdz");
  {
    // Every code length: zeros, one-, two- and three-byte values, runs of zeros.
    std::vector<uint16_t> v(4 * 3 * 2, 0);
    // These 17 values fill the start of the 24 voxels, and the other seven stay zero, so the
    // volume also ends in a run of zeros. The list must not outgrow 4 x 3 x 2.
    const uint16_t values[] = {0, 5, 150, 3000, 40000, 65535, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 300};
    std::copy(std::begin(values), std::end(values), v.begin());
    KdzCodec codec(1);
    // The codec writes to a path, so the volume goes through a scratch folder that vanishes with
    // the work folder, and its bytes are then copied into the corpus.
    const std::string path = fuzz::WorkSubfolder("seeds") + "/codes.kdz";
    codec.WriteVolume(path, v.data(), 0, 4, 3, 2, 1000, 0, reporter);
    PutFile("kdz", "codes.kdz", path);
  }
  {
    // One wave of 4 x 3 x 2 needs 24 values, here four-byte floats. The seed after it has two
    // waves and so 48 values of two bytes; the counts must follow the dimensions.
    Put("zvol", "float_one_wave.zvol", volmira::testing::ZvolBytes(1, 4, 3, 2, ZvolVoxels(24, 4)));
    Put("zvol", "profile_two_waves",
        volmira::testing::ProfileText("756/797") + "\n--zvol--\n" + volmira::testing::ZvolBytes(2, 4, 3, 2, ZvolVoxels(48, 2)));
  }
  PutFile("mhd_viewer", "sample.mhd", base + ".mhd");
  PutFile("mhd_plugin", "sample.mhd", base + ".mhd");
  const std::string products =
      "ObjectType = Image\r\nNDims = 3\r\nBinaryData = True\r\nDimSize = 16 12 8\r\n"
      "ElementType = MET_SHORT\r\nElementSpacing = 0.125 0.125 0.125\r\nqimVoxelSize = 0.125\r\n"
      "qimDepthRange = 1.5 9.5\r\nqimStudyTime = 24/11/01 10:20\r\nqimScanTime = 24/11/01 10:21\r\n"
      "qimReconTime = 24/11/01 10:22\r\nqimWaveLength = 797\r\nqimWaveEnergy = 10.5\r\n"
      "qimWaterTemp = 36.5\r\nqimSonicSpeed = 1540\r\nqimQualityLv = 3\r\n"
      "qimDescription0 = study\r\nqimDescription1 = series\r\nqimDescription2 = recon\r\n";
  // 16 x 12 x 8 is 1536 voxels, below the header targets' limit of 1 << 20, so they put a raw file
  // of 3072 bytes beside this header.
  Put("mhd_viewer", "products.mhd", products);
  // Only two keys and bare line feeds, in contrast to the full header with its carriage returns.
  Put("mhd_plugin", "short.mhd", "DimSize = 16 12 8\nElementType = MET_SHORT\n");
  {
    // Slices as a CT scanner writes them; the targets pad them to a file's smallest size.
    PutVector("dicom_viewer", "slice_4.dcm", tomsel::CtSlice(4, 1, 0.0));
    PutVector("dicom_viewer", "slice_8_spacing.dcm", tomsel::CtSlice(8, 2, 1.25, true, "1.2.840.10008.1.2.1", true));
    PutVector("dicom_viewer", "big_endian.dcm", tomsel::CtSlice(4, 3, 2.5, true, "1.2.840.10008.1.2.2"));
    PutVector("dicom_slice", "slice_8.dcm", tomsel::CtSlice(8, 4, 0.0, true, "1.2.840.10008.1.2.1", true));
    // The UID names a lossless JPEG transfer syntax, so this seed declares compressed pixels where
    // the others declare plain ones.
    PutVector("dicom_slice", "jpeg_syntax.dcm", tomsel::CtSlice(4, 5, 1.0, false, "1.2.840.10008.1.2.4.70"));
    PutVector("dicom_slice", "big_endian.dcm", tomsel::CtSlice(4, 6, 2.0, true, "1.2.840.10008.1.2.2"));
  }

  // Side files beside the open small data set.
  fuzz::LoaderFixture& fixture = fuzz::LoaderOnSmallDataSet();
  DataSetLoader& loader = fixture.loader;
  // A reference to the loader's own data, so the sizes and voxels used below hold only while no
  // other data set is opened.
  const VolumeDataSet& d = loader.data;
  {
    ViewSettingsPanels panels;
    ViewSettingsContext ctx;
    ctx.width = d.width, ctx.height = d.height, ctx.depth = d.depth;
    ctx.depthTop = d.depthTop, ctx.depthBottom = d.depthBottom;
    ViewSettings s;
    // The context must hold the volume's size and depth range by now, as both the defaults and the
    // formatted lines are made from it.
    SetViewDefaults(s, ctx, panels);
    std::string text;
    for (const std::string& line : FormatViewSettingsLines(s, ctx, panels)) text += line + "\r\n";
    Put("view_settings", "defaults.ini", text);
    s.pivot[0] = 3, s.pivot[1] = 4, s.pivot[2] = 5;
    // Replaces the upper left 2 x 2 block, taken row by row, with the quarter turn 0 1 / -1 0; the
    // remaining entries keep their defaults.
    s.rotation[0] = 0, s.rotation[1] = 1, s.rotation[3] = -1, s.rotation[4] = 0;
    s.displayMode = 3, s.depthReference = 1, s.trimCounter = 2, s.trimLamp = true;
    s.description = "a turned view";
    // Without this the second seed would begin with all the lines of the first.
    text.clear();
    for (const std::string& line : FormatViewSettingsLines(s, ctx, panels)) text += line + "\r\n";
    Put("view_settings", "turned.ini", text);
  }
  // The second point is the last voxel of the 16 x 12 x 8 volume counted from zero. The third has
  // x 8 and y 6, the same numbers the point target passes to its removal.
  Put("point", "points.user", "0001 0002 0003 08 02\r\n0015 0011 0007 04 04\r\n0008 0006 0004 16 15\r\n");
  Put("mask_node", "nodes.node", "0001 0002 0003\r\n0015 0011 0007\r\n");
  {
    // One 16-bit value for each x and y position, 16 x 12 = 192 in all, cycling through 0 to 6.
    std::vector<uint16_t> surface(size_t(d.width) * d.height);
    for (size_t i = 0; i < surface.size(); ++i) surface[i] = uint16_t(i % 7);
    PutVector("mask_node", "surface.mask", surface);
  }
  {
    std::vector<uint8_t> labels(d.voxelCount, 0);
    // Every third block of 37 voxels is labelled, with 1 at even and 2 at odd indices. Voxels 0 to
    // 36 alternate 1 and 2, 37 to 110 are zero, and labels resume at 111, so the coder meets both
    // mixed values and long zero runs.
    for (size_t i = 0; i < labels.size(); ++i) labels[i] = (i / 37) % 3 == 0 ? uint8_t(1 + i % 2) : 0;
    const std::string coded = fuzz::WorkSubfolder("seeds") + "/labels.bin";
    WriteLabelFile(coded, labels.data(), labels.size(), reporter);
    PutFile("trim", "coded.trim", coded);
    PutFile("segment", "coded.seg", coded);
    // The same labels uncoded, one byte per voxel, so the trim corpus has both forms.
    PutVector("trim", "plain.trim", labels);
    // Labels 1 and 2 become 4 and 5 while zero stays the background. The scratch file is then
    // overwritten, so the earlier copies must already have been taken from it.
    for (auto& l : labels) l = l ? uint8_t(l + 3) : 0;
    WriteLabelFile(coded, labels.data(), labels.size(), reporter);
    PutFile("segment", "units.seg", coded);
  }
  {
    std::vector<TraceRecord> traces(2);
    traces[0].id = 1, traces[0].colorIndex = 3;
    traces[0].inputNodes = {{1, 1, 1, 0}, {8, 6, 4, 0}, {14, 10, 6, 0}};
    traces[0].ResetResult();
    traces[1].id = 2, traces[1].colorIndex = 35;
    traces[1].inputNodes = {{2, 9, 2, 0}, {12, 3, 5, 0}};
    // The result path starts and ends on the two input nodes and adds two nodes between them, with
    // both 0 and 1 in the last field.
    traces[1].resultNodes = {{2, 9, 2, 0}, {5, 7, 3, 0}, {9, 5, 4, 1}, {12, 3, 5, 1}};
    Put("trace", "two.trace", FormatTraceText(traces, d));
  }
  {
    // The last field is 0 in the first two nodes and 1 << 10 in the other two, so the seed holds
    // both values.
    std::vector<PointRecord> nodes = {{1, 1, 1, 0}, {2, 2, 1, 0}, {3, 3, 2, 1 << 10}, {9, 4, 3, 1 << 10}};
    Put("track", "nodes.track", FormatTrackText(nodes, d.voxels.get(), d.width, d.height, d.depth));
  }
  {
    std::string text;
    // Numbers are given before use, so the annotations are 1, 2 and 3. The third has non-ASCII
    // text, which puts multi-byte characters into the seed.
    int n = 0;
    for (const auto& [x, y, z, t] : std::vector<std::tuple<int, int, int, std::string>>{
             {1, 2, 3, "vessel"}, {15, 11, 7, "corner"}, {8, 6, 4, "注釈"}}) {
      AnnotationRecord r;
      r.number = ++n, r.x = x, r.y = y, r.z = z, r.text = t;
      text += FormatAnnLine(r) + "\r\n";
    }
    Put("annotation", "three.ann", text);
  }

  // The sequencer's scripts and the command link's texts.
  Put("seq_script", "sample.seq",
      "text,Welcome!,This is a sample script.\nmove,center\naxis,sg\nzoom,3.0,100\n"
      "axis,co\nzoom,1.0,100\naxis,ax\nzoom,1.5,50\n");
  // Unlike the sample above, this script has a comment row, CRLF line ends and a row that starts
  // with a space.
  Put("seq_script", "verbs.seq",
      "// every kind of row\r\nread data,scan_797.raw\r\nwait,0.5\r\n rotate,right,90\r\n"
      "color,depth,0,20,rev\r\ntext,Title,Body\r\nbrightness,120\r\ncapture,output,scan\r\nstop\r\n");
  // Each string is one seed holding several commands parted by "|", so a single input runs a whole
  // sequence.
  const char* texts[] = {
      "load data,scan_797.raw|create mip",
      "seq move,1,2,3|seq zoom,2|seq axis,sg|seq rotate,right,30",
      "seq color,depth,0,20,rev|seq slab,1.5,9.5|seq window,100,200",
      "seq brightness,150|seq contrast,1.5|seq gamma,log|seq deep boost,gain,-6,3.2",
      "seq diff boost,on|seq diff boost,cutoff,on|seq segment,on|seq seginfo,open",
      "seq trimming,on|seq mask,open|seq node,on|seq tracing,demo,on|seq tracking,start",
      "change mip mode,1|change colormap,2|change colorsat,50|change barcolor,0,100",
      "load trim|load segment|show segment,02000600 100 0|hide segment|update mip",
      "seq capture,type,csv|seq capture,show,bars|seq capture,output,scan|seq save",
      "seq init,all|seq read data,scan_797.raw|load mask|load node|load colormap",
  };
  int k = 0;
  for (const char* t : texts) {
    // Names follow the position in the list, text_1 to text_10, so add new texts at the end or
    // existing seeds change their content.
    Put("command_link", "text_" + std::to_string(++k), WithMode('\2', t));
  }
  Put("command_link", "clipboard_text", WithMode('\1', "@volmira|99999999|seq zoom,3|create mip"));
  {
    const SeqCommandPayload p = MakeSeqCommandPayload("@volmira|99999999|seq move,4,5,6");
    // Copied by range and not as a C string, so zero bytes in the payload survive and the record
    // keeps its full length.
    Put("command_link", "seq_record", WithMode('\0', std::string(p.begin(), p.end())));
  }
  {
    ViewLinkRecord r;
    r.linkId = 12345678, r.counter = 7;
    // A quarter turn given row by row, beside an identity cube. The pivot set below, 8 6 4, is the
    // middle of the 16 x 12 x 8 volume.
    r.matrix = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    r.cube = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    r.pivot = {8, 6, 4};
    r.zoomLevel = 6;
    const auto b = EncodeViewLinkRecord(r);
    Put("view_link", "turned.rec", b.data(), b.size());
    // The record is reused: link id, counter and cube carry over, and only the matrix, pivot and
    // zoom level differ between the two seeds.
    r.matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    r.pivot = {0, 0, 0};
    r.zoomLevel = 1;
    const auto c = EncodeViewLinkRecord(r);
    Put("view_link", "plain.rec", c.data(), c.size());
  }
  return 0;
}
