// The vessel phantom and the files of the sample data set.
#include "tools/sample_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "viewer/data/differential.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/load_reporter.h"

namespace sample_data {
namespace {

namespace fs = std::filesystem;

// A vessel: a straight tube from a to b (fractions of the volume), radius in voxels, peak
// intensity at 756 nm and the ratio of its 797 nm intensity to that (arteries carry more
// oxyhemoglobin and so answer more at 797 nm).
struct Vessel {
  // Fractions are scaled by the volume's size in MakePhantom while the radius is not, so in a
  // larger volume the same vessel is longer but no thicker.
  double ax, ay, az, bx, by, bz;
  // Used as the sigma of a Gaussian profile, not as a hard edge: at this distance from the axis
  // the intensity is still about 61% of the peak.
  double radius;
  double peak756;
  double ratio797;
};

// The contributions are added where tubes come close. The 797 nm peak is peak756 * ratio797: the
// first vessel gives 18000 * 1.25 = 22500, the second 15000 * 0.80 = 12000.
constexpr Vessel kVessels[] = {
    {0.05, 0.20, 0.25, 0.95, 0.30, 0.30, 2.5, 18000, 1.25},
    {0.10, 0.80, 0.40, 0.90, 0.60, 0.35, 2.0, 15000, 0.80},
    {0.50, 0.05, 0.50, 0.45, 0.95, 0.60, 1.6, 12000, 1.10},
    {0.20, 0.30, 0.70, 0.85, 0.85, 0.75, 1.3, 9000, 0.90},
    // A bright artery whose 797 nm values pass 32768, so unsigned headers matter.
    {0.15, 0.55, 0.20, 0.70, 0.15, 0.55, 1.8, 26000, 1.50},
};

// Deterministic noise in 0..1 from the voxel index and the wavelength.
double Noise(uint64_t index, int wavelength) {
  // Multiplication binds before the XOR, so voxel and wavelength are each spread over 64 bits and
  // then mixed. The same voxel thus gets different noise at 756 and 797 nm, and unsigned overflow
  // simply wraps.
  uint64_t h = index * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(wavelength) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  // Keeps the top 53 bits, which a double holds exactly, and divides by 2^53, so the result can be
  // 0 but stays below 1.
  return static_cast<double>(h >> 11) / 9007199254740992.0;
}

double DistanceToSegment(double px, double py, double pz, double ax, double ay, double az,
                         double bx, double by, double bz) {
  const double dx = bx - ax, dy = by - ay, dz = bz - az;
  const double len2 = dx * dx + dy * dy + dz * dz;
  // t is the place of the point's projection along the segment, 0 at a and 1 at b. A segment of
  // zero length would divide by zero, so it counts as the point a.
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy + (pz - az) * dz) / len2 : 0;
  // Past an end the distance is taken to that end, which rounds off the tubes. For a segment from
  // (0,0,0) to (10,0,0) and the point (13,4,0), t = 1.3 becomes 1 and the distance is 5.
  t = std::clamp(t, 0.0, 1.0);
  const double ex = ax + t * dx - px, ey = ay + t * dy - py, ez = az + t * dz - pz;
  return std::sqrt(ex * ex + ey * ey + ez * ez);
}

bool WriteBinary(const fs::path& path, const void* data, size_t bytes, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
  // Closing flushes the buffer, so a write that fails only then still shows in the check below. A
  // failed open ends there too, since the stream stays in its failed state.
  out.close();
  if (!out) {
    if (error) *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

bool WriteText(const fs::path& path, const std::vector<std::string>& lines, std::string* error) {
  std::string text;
  // Each line ends in CR LF, the last one included. WriteBinary opens the file in binary mode, so
  // the pair reaches the file unchanged.
  for (const std::string& line : lines) text += line + "\r\n";
  return WriteBinary(path, text.data(), text.size(), error);
}

// For up to three floating-point conversions; arguments the format does not use are ignored. A
// result over 255 characters is cut.
std::string Format(const char* format, double a, double b = 0, double c = 0) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

constexpr double kVoxelSize = 0.125;
constexpr double kDepthTop = 2.0;

std::vector<std::string> ProductHeader(const Options& o, int wavelength, double energy) {
  // The depth of the last slice, not the end of its voxel, hence depth - 1. With 40 slices it is
  // 2.0 + 39 * 0.125 = 6.875, while the field of view below uses the full 40 * 0.125 = 5.0.
  const double bottom = kDepthTop + (o.depth - 1) * kVoxelSize;
  return {
      "ObjectType = Image",
      "NDims = 3",
      "DimSize = " + std::to_string(o.width) + " " + std::to_string(o.height) + " " +
          std::to_string(o.depth),
      "ElementType = MET_USHORT",
      Format("ElementSpacing = %.3f %.3f %.3f", kVoxelSize, kVoxelSize, kVoxelSize),
      "ElementByteOrderMSB = False",
      Format("qimVoxelSize = %.3f", kVoxelSize),
      Format("qimFovSize = %.1f %.1f %.1f", o.width * kVoxelSize, o.height * kVoxelSize,
             o.depth * kVoxelSize),
      "qimDimSize = " + std::to_string(o.width) + " " + std::to_string(o.height) + " " +
          std::to_string(o.depth),
      Format("qimDepthRange = %.1f %.1f", kDepthTop, bottom),
      "qimSonicSpeed = 1540.0",
      "qimWaterTemp = 36.5",
      "qimWaveLength = " + std::to_string(wavelength),
      Format("qimWaveEnergy = %.1f", energy),
      "qimQualityLv = 3",
      "qimStudyTime = 240105 093000",
      "qimScanTime = 240105 094512",
      "qimReconTime = 240105 101530",
      "qimDescription0 = vessel phantom",
      "qimDescription1 = two wavelengths",
      "qimDescription2 = sample data",
  };
}

// The acquisition system writes the standard keys only, its voxel size in the middle.
std::vector<std::string> AcquisitionHeader(const Options& o) {
  // Takes no wavelength, so both acquisition volumes get the same header; the file name and
  // profile.json tell them apart.
  return {
      "ObjectType = Image",
      "NDims = 3",
      Format("qimVoxelSize = %.3f", kVoxelSize),
      "DimSize = " + std::to_string(o.width) + " " + std::to_string(o.height) + " " +
          std::to_string(o.depth),
      "ElementType = MET_USHORT",
      Format("ElementSpacing = %.3f %.3f %.3f", kVoxelSize, kVoxelSize, kVoxelSize),
      "ElementByteOrderMSB = False",
  };
}

// One profile covers both wavelengths. The pulse means 10.0 and 12.5 are fixed text that repeats
// the energies in WriteSampleData, so a change there belongs here too.
std::vector<std::string> ProfileJson(const Options& o) {
  const double bottom = kDepthTop + (o.depth - 1) * kVoxelSize;
  return {
      "{",
      "  \"profileVersion\": \"1.2\",",
      "  \"reconstruction\": {",
      "    \"imageQualityLevel\": 3,",
      "    \"reconDescription\": \"phantom reconstruction\",",
      "    \"soundSpeed\": {",
      "      \"water\": {",
      "        \"total\": 1540.25,",
      "        \"waterTemperature\": 36.50",
      "      }",
      "    },",
      Format("    \"voxelSize\": %.3f,", kVoxelSize),
      Format("    \"zRangeLower\": %.1f,", kDepthTop),
      Format("    \"zRangeUpper\": %.3f,", bottom),
      Format("    \"xySizeWidth\": %.3f,", o.width * kVoxelSize),
      Format("    \"xySizeHeight\": %.3f", o.height * kVoxelSize),
      "  },",
      "  \"scan\": {",
      "    \"laserWavelength\": \"756/797\",",
      "    \"pulses\": [",
      "      {",
      "        \"mean\": 10.0,",
      "        \"wavelength\": 756",
      "      },",
      "      {",
      "        \"mean\": 12.5,",
      "        \"wavelength\": 797",
      "      }",
      "    ]",
      "  },",
      "  \"series\": {",
      "    \"seriesDescription\": \"phantom series\",",
      "    \"seriesTime\": \"2024-01-05T09:45:12.000\",",
      "    \"operatorName\": \"operator\",",
      "    \"patientId\": \"P0001\",",
      "    \"patientName\": \"phantom\",",
      "    \"studyDescription\": \"phantom study\",",
      "    \"studyId\": \"S0001\",",
      "    \"studyTime\": \"2024-01-05T09:30:00.000\"",
      "  }",
      "}",
  };
}

}  // namespace

std::vector<uint16_t> MakePhantom(const Options& o, int wavelength) {
  // Widened before multiplying, so the voxel count and the indices do not overflow 32 bits.
  const uint64_t slice = static_cast<uint64_t>(o.width) * o.height;
  std::vector<uint16_t> volume(slice * o.depth);
  const double sx = o.width, sy = o.height, sz = o.depth;
  for (uint32_t z = 0; z < o.depth; ++z) {
    for (uint32_t y = 0; y < o.height; ++y) {
      for (uint32_t x = 0; x < o.width; ++x) {
        const uint64_t index = z * slice + static_cast<uint64_t>(y) * o.width + x;
        // Background between 60 and 200, to which the vessels are added.
        double value = 60 + 140 * Noise(index, wavelength);
        for (const Vessel& v : kVessels) {
          const double r = DistanceToSegment(x, y, z, v.ax * sx, v.ay * sy, v.az * sz, v.bx * sx,
                                             v.by * sy, v.bz * sz);
          // At four radii the Gaussian is down to exp(-8), about 0.03%: some 13 counts for the
          // highest peak, 39000. Skipping the rest saves most of the exponentials.
          if (r > 4 * v.radius) continue;
          // Any wavelength other than 797 gets the 756 nm peak.
          const double peak = wavelength == 797 ? v.peak756 * v.ratio797 : v.peak756;
          value += peak * std::exp(-r * r / (2 * v.radius * v.radius));
        }
        // The five 797 nm peaks add up to 94800, above the 16-bit range, and converting such a
        // double to uint16_t would be undefined. Hence the cap first.
        volume[index] = static_cast<uint16_t>(std::min(value, 65535.0));
      }
    }
  }
  return volume;
}

std::string AcquisitionStudyFolder() { return "study(20240105093000)scan(20240105094512)"; }

// A relative path of two levels below the data set's root; its times are those of the product
// header.
std::string AcquisitionReconFolder() {
  return AcquisitionStudyFolder() + "/recon(20240105101530.123_1540.0_3_2.00_12.00)";
}

bool WriteSampleData(const std::string& folder, const Options& o, std::string* error) {
  std::error_code ec;
  const fs::path root(folder);
  // The error code is not read: if the folder cannot be made, the first file write fails and
  // reports it.
  fs::create_directories(root, ec);
  const uint64_t bytes = static_cast<uint64_t>(o.width) * o.height * o.depth * 2;
  const struct { int wavelength; double energy; } waves[] = {{756, 10.0}, {797, 12.5}};
  for (const auto& wave : waves) {
    const std::vector<uint16_t> volume = MakePhantom(o, wave.wavelength);
    const std::string base = "scan_" + std::to_string(wave.wavelength);
    // The first failure ends the run, and files written before it stay in the folder.
    if (!WriteBinary(root / (base + ".raw"), volume.data(), bytes, error)) return false;
    if (!WriteText(root / (base + ".mhd"), ProductHeader(o, wave.wavelength, wave.energy), error))
      return false;
    if (o.writeKdz) {
      KdzCodec codec(KdzWorkerCount(DefaultWorkerCount()));
      SilentReporter reporter;
      const std::string kdz = (root / (base + ".kdz")).string();
      // The codec takes 16-bit sizes, so the range is tested before the casts; 65536 would
      // otherwise turn into 0.
      if (o.width > 65535 || o.height > 65535 || o.depth > 65535 ||
          !codec.WriteVolume(kdz, volume.data(), 0, static_cast<uint16_t>(o.width),
                             static_cast<uint16_t>(o.height), static_cast<uint16_t>(o.depth), 1000,
                             0, reporter)) {
        if (error) *error = "cannot write " + kdz + ": " + codec.errorText();
        return false;
      }
    }
  }
  if (o.writeAcquisition) {
    const fs::path recon = root / AcquisitionReconFolder();
    fs::create_directories(recon, ec);
    for (const auto& wave : waves) {
      // Computed again rather than kept from the first loop, so one volume is held at a time. The
      // noise is deterministic, so the bytes equal those of the matching scan file.
      const std::vector<uint16_t> volume = MakePhantom(o, wave.wavelength);
      const std::string base = "volume_" + std::to_string(wave.wavelength);
      if (!WriteBinary(recon / (base + ".raw"), volume.data(), bytes, error)) return false;
      if (!WriteText(recon / (base + ".mhd"), AcquisitionHeader(o), error)) return false;
    }
    if (!WriteText(recon / "profile.json", ProfileJson(o), error)) return false;
  }
  return true;
}

}  // namespace sample_data
