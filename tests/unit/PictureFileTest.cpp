/*
 * Starts the form through Form1Fixture with something placed at "[]/sketch5421365.jpg" in the
 * current directory. That can be nothing, a folder, a damaged or valid JPEG made by
 * JpegFixtures.h, or one of HostileFiles.h's non-files. Each case runs Start() under a Watchdog
 * and an AllocationCeiling, and under an unprivileged user for the unreadable file. It then
 * expects either one error box and a start-up cut short, or a clean start that opened the tune.
 * The screen must match, pixel for pixel, the chosen picture or the built-in one drawn unscaled on
 * white, both at first and after a repaint. Afterwards no file inside the folder may remain open.
 */
#include "Form1Fixture.h"
#include "HostileFiles.h"
#include "JpegFixtures.h"

#include "media/JpegImage.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>

using namespace toolkit;

namespace {

// The client area is this square, and so is the built-in picture, as the builtIn sizes below show.
constexpr int ClientSize = 320;
// Compared verbatim with the error box message, including the backslash path spelling.
const std::string OpenError = "ファイル []\\sketch5421365.jpg は開けません.";
// The only command expected in Commands after a clean start.
const std::string TuneOpened = "open []\\;;;;;.mid type sequencer alias midifile";
constexpr Rgb White { 255, 255, 255 };

// NoFolder creates nothing, EmptyFolder only "[]", and FolderInItsPlace a directory named like the
// picture. File writes PictureCase::File, and Hostile places PictureCase::Thing.
enum class Place { NoFolder,
    EmptyFolder,
    FolderInItsPlace,
    File,
    Hostile };
// Start-up with any of these pictures allocates well under this at once; the
// largest are the client surfaces and the declaration's text.
constexpr std::size_t UsualCeiling = 4 << 20;

struct Size {
    int Width, Height;
    bool operator==(const Size&) const = default;
};

struct Probe {
    int X, Y;
    Rgb Expected;
};

// Picture is the size of Image1's loaded picture; Image is the size of the Image1 control itself.
struct PictureCase {
    std::string Name;
    Place Where;
    Bytes File;
    // The error box's text; none is expected when empty.
    std::string Error;
    Size Picture;
    Size Image;
    // Colours known from how the file was made, beyond matching its decode.
    std::vector<Probe> Probes {};
    // Used only when Where is Place::Hostile, and SparseSize only when Thing is Hostile::Sparse.
    Hostile Thing = Hostile::Folder;
    std::uintmax_t SparseSize = 0;
    // No single allocation may exceed this while the form starts.
    std::size_t Ceiling = UsualCeiling;
};

// Lets googletest print a case by its name instead of dumping its bytes.
void PrintTo(const PictureCase& picture, std::ostream* out) { *out << picture.Name; }

// For 320 × 320 this gives (80, 80) red, (240, 80) green, (80, 240) blue and (240, 240) grey.
std::vector<Probe> QuadrantCentres(int width, int height)
{
    return { { width / 4, height / 4, Red }, { width * 3 / 4, height / 4, Green },
        { width / 4, height * 3 / 4, Blue }, { width * 3 / 4, height * 3 / 4, Grey } };
}

// The fold expression appends each extra probe in argument order.
template <typename... More>
std::vector<Probe> Join(std::vector<Probe> probes, More... more)
{
    (probes.push_back(more), ...);
    return probes;
}

// Something other than a picture stands at the path: it is reported as a
// file that cannot be opened, at once and without reading it.
PictureCase NotAFile(const std::string& name, Hostile thing, std::uintmax_t sparseSize = 0)
{
    const Size builtIn { ClientSize, ClientSize };
    // Positional initialisation: no file bytes, no probes, and the usual ceiling.
    return { name, Place::Hostile, {}, OpenError, builtIn, builtIn, {}, thing, sparseSize };
}

std::vector<PictureCase> Cases()
{
    const Size builtIn { ClientSize, ClientSize };
    // Designated initialisers leave Kind as Colour and Content as Quadrants.
    const Coding square { .Width = ClientSize, .Height = ClientSize };
    // The Greyscale probe at (8, 8) expects 76, red's luma as JpegFixtures.h computes it. Probes
    // just past a picture's edge expect the white background. The sparse files over the limit must
    // be refused without reading. AtTheLimit reads its file whole, so its ceiling adds
    // LargestPictureFile to the usual one.
    return {
        { "NoFolder", Place::NoFolder, {}, OpenError, builtIn, builtIn },
        { "NoFile", Place::EmptyFolder, {}, OpenError, builtIn, builtIn },
        { "FolderInItsPlace", Place::FolderInItsPlace, {}, OpenError, builtIn, builtIn },
        { "PngRenamed", Place::File, Png, "JPEG エラー #53.", builtIn, builtIn },
        { "CutAfterStartOfImage", Place::File, Cut(Jpeg(square), 2), "JPEG エラー #51.", builtIn, builtIn },
        // Loads as 0 × 0: Image1 keeps its size and shows the white background.
        { "EmptyFile", Place::File, {}, "", { 0, 0 }, builtIn, { { 160, 160, White }, { 1, 1, White } } },
        { "CutMidScan", Place::File, CutMidScan(square), "", builtIn, builtIn, { { 80, 80, Red } } },
        { "Square", Place::File, Jpeg(square), "", builtIn, builtIn,
            Join(QuadrantCentres(320, 320), Probe { 319, 319, Grey }) },
        // Unscaled: the quadrants meet at x 200, so x 190 is still red and the
        // last visible column is green; a white band lies below row 300.
        { "Wide", Place::File, Jpeg({ .Width = 400, .Height = 300 }), "", { 400, 300 }, { 400, 300 },
            { { 190, 75, Red }, { 210, 75, Green }, { 319, 75, Green }, { 100, 225, Blue }, { 319, 299, Grey },
                { 160, 300, White }, { 319, 319, White } } },
        { "OnePixel", Place::File, Jpeg({ .Width = 1, .Height = 1 }), "", { 1, 1 }, { 1, 1 },
            { { 0, 0, Red }, { 1, 0, White }, { 0, 1, White } } },
        { "Greyscale", Place::File, Jpeg({ .Kind = Samples::Grey }), "", { 32, 32 }, { 32, 32 },
            { { 8, 8, { 76, 76, 76 } }, { 24, 24, Grey }, { 32, 8, White } } },
        { "Progressive", Place::File, Jpeg({ .Progressive = true }), "", { 32, 32 }, { 32, 32 },
            Join(QuadrantCentres(32, 32), Probe { 8, 32, White }) },
        { "Cmyk", Place::File, Jpeg({ .Kind = Samples::Inks }), "", { 32, 32 }, { 32, 32 },
            Join(QuadrantCentres(32, 32), Probe { 32, 32, White }) },
        NotAFile("Fifo", Hostile::Fifo),
        NotAFile("Socket", Hostile::Socket),
        NotAFile("LinkToDevZero", Hostile::LinkToZero),
        NotAFile("LinkToDevUrandom", Hostile::LinkToRandom),
        NotAFile("Unreadable", Hostile::Unreadable),
        NotAFile("Sparse4GB", Hostile::Sparse, 4ull << 30),
        NotAFile("Sparse64GB", Hostile::Sparse, 64ull << 30),
        NotAFile("OneByteOverTheLimit", Hostile::Sparse, LargestPictureFile + 1),
        // The largest file read is read whole: its zeros are no JPEG.
        { "AtTheLimit", Place::Hostile, {}, "JPEG エラー #53.", { ClientSize, ClientSize }, { ClientSize, ClientSize },
            {}, Hostile::Sparse, LargestPictureFile, LargestPictureFile + UsualCeiling },
    };
}

// Read from the source tree; an error case's screen must equal this picture drawn on white.
Bytes BuiltInPicture()
{
    std::ifstream file(WHITEOUT_SOURCE_DIR "/resources/builtin-sketch.jpg", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

// The client area as it should look: white, with the picture drawn unscaled
// at the top-left corner and cut at the client's edges.
Surface ClientShowing(const Bytes& picture)
{
    // A white client surface of the form's size, onto which the reference drawing goes.
    Surface client(ClientSize, ClientSize, Surface::FromColor(clWhite));
    media::TJPEGImage image;
    image.LoadFromBytes(picture);
    // Drawn at the origin and clipped to the client's bounds, so a larger picture is cut and a
    // smaller one leaves white around it.
    image.Draw(client, 0, 0, client.Bounds());
    return client;
}

// Reports a size mismatch, or else the first differing pixel in row-major order, in hex.
testing::AssertionResult SamePixels(const Surface& shown, const Surface& expected)
{
    if (shown.Width() != expected.Width() || shown.Height() != expected.Height())
        return testing::AssertionFailure() << "shown " << shown.Width() << "x" << shown.Height();
    for (int y = 0; y < expected.Height(); ++y) {
        for (int x = 0; x < expected.Width(); ++x) {
            if (shown.PixelAt(x, y) != expected.PixelAt(x, y))
                return testing::AssertionFailure() << "first difference at " << x << "," << y << std::hex << ": "
                                                   << shown.PixelAt(x, y) << " not " << expected.PixelAt(x, y);
        }
    }
    return testing::AssertionSuccess();
}

// What this process holds open inside the picture's folder.
std::vector<std::string> OpenInside(const std::filesystem::path& folder)
{
    std::vector<std::string> open;
    // On Linux each entry here is a symlink to something this process holds open.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // A prefix match. The folder is canonical, so it matches the absolute targets the links
        // hold.
        if (!error && target.starts_with(folder.string()))
            open.push_back(target);
    }
    return open;
}

class PictureFileTest : public Form1Fixture, public testing::WithParamInterface<PictureCase> {
protected:
    // Paths are relative to the current directory, so the case places its file where the form
    // looks for it.
    void PlacePicture(const PictureCase& picture)
    {
        if (picture.Where == Place::NoFolder)
            return;
        std::filesystem::create_directory("[]");
        if (picture.Where == Place::FolderInItsPlace)
            std::filesystem::create_directory("[]/sketch5421365.jpg");
        if (picture.Where == Place::Hostile)
            PlaceHostile(picture.Thing, "[]/sketch5421365.jpg", picture.SparseSize);
        if (picture.Where == Place::File) {
            // The stream closes at the end of this block, so the bytes are written before Start()
            // reads them.
            std::ofstream file("[]/sketch5421365.jpg", std::ios::binary);
            file.write(reinterpret_cast<const char*>(picture.File.data()), std::streamsize(picture.File.size()));
        }
    }
};

TEST_P(PictureFileTest, StartUpShowsThePictureOrReportsItOnceOverTheBuiltIn)
{
    const PictureCase& picture = GetParam();
    // PlaceHostile asserts internally, so a failure there stops the test here.
    ASSERT_NO_FATAL_FAILURE(PlacePicture(picture));
    const std::filesystem::path folder = std::filesystem::canonical(".") / "[]";
    {
        // Destruction runs in reverse order: the user is restored first, then the ceiling is
        // lifted, then the watchdog stops. The checks below therefore run as the original user
        // with no ceiling.
        const Watchdog watchdog("Start-up with " + picture.Name);
        const AllocationCeiling ceiling(picture.Ceiling);
        std::optional<AsUnprivilegedUser> user;
        // Only the unreadable file needs a user who cannot bypass its permissions; every other
        // case keeps the current user.
        if (picture.Where == Place::Hostile && picture.Thing == Hostile::Unreadable)
            user.emplace();
        // Skip() is empty when the process was not root or the switch succeeded. It is set when a
        // folder on the way is closed to others or the switch failed.
        if (user && !user->Skip().empty())
            GTEST_SKIP() << user->Skip();
        ASSERT_NO_FATAL_FAILURE(Start());
        // Twice the ceiling leaves room for what libjpeg and the backend
        // take outside operator new.
        EXPECT_LE(ceiling.PeakGrowth(), 2 * picture.Ceiling);
        // Written as test properties in googletest's XML output for inspection; nothing asserts on
        // them.
        RecordProperty("LargestAllocation", std::to_string(ceiling.Largest()));
        RecordProperty("PeakGrowth", std::to_string(ceiling.PeakGrowth()));
    }

    if (picture.Error.empty()) {
        // The streamed message is evaluated only when the expectation fails, that is, when a box
        // exists, so index 0 is then valid.
        EXPECT_TRUE(Backend->ErrorBoxes.empty()) << Backend->ErrorBoxes[0].Message;
        EXPECT_EQ(Form->CircleScale, 1);
        EXPECT_EQ(Form->MidiPath, "[]\\;;;;;.mid");
        EXPECT_EQ(Commands, std::vector<std::string> { TuneOpened });
    } else {
        // An ASSERT, so that the element 0 reads below are valid.
        ASSERT_EQ(Backend->ErrorBoxes.size(), 1u);
        EXPECT_EQ(Backend->ErrorBoxes[0].Caption, "whiteout");
        EXPECT_EQ(Backend->ErrorBoxes[0].Message, picture.Error);
        // The rest of start-up is skipped.
        EXPECT_EQ(Form->CircleScale, 0);
        EXPECT_EQ(Form->MidiPath, "");
        EXPECT_TRUE(Commands.empty());
    }
    EXPECT_EQ(Form->Tick, 0);
    EXPECT_EQ(Form->CircleStep, 0);
    // EmptyFile shows the split: the picture is 0 × 0 while the control keeps 320 × 320.
    EXPECT_EQ((Size { Form->Image1->Picture.Width(), Form->Image1->Picture.Height() }), picture.Picture);
    EXPECT_EQ((Size { Form->Image1->Width, Form->Image1->Height }), picture.Image);
    EXPECT_EQ((Size { Window->Screen.Width(), Window->Screen.Height() }), (Size { ClientSize, ClientSize }));
    EXPECT_EQ((Size { Form->ClientSurface().Width(), Form->ClientSurface().Height() }),
        (Size { ClientSize, ClientSize }));
    EXPECT_TRUE(Window->Visible);

    // The reference decodes the same bytes with TJPEGImage. The probes then check the colours
    // against how the file was made.
    const Surface expected = ClientShowing(picture.Error.empty() ? picture.File : BuiltInPicture());
    EXPECT_TRUE(SamePixels(Window->Screen, expected));
    for (const Probe& probe : picture.Probes) {
        const TColor shown = ScreenPixel(probe.X, probe.Y);
        SCOPED_TRACE(testing::Message() << "at " << probe.X << "," << probe.Y << " colour " << std::hex << shown);
        // A tolerance of 12 per channel absorbs JPEG's loss at quality 95.
        EXPECT_NEAR(RedOf(shown), probe.Expected.Red, 12);
        EXPECT_NEAR(GreenOf(shown), probe.Expected.Green, 12);
        EXPECT_NEAR(BlueOf(shown), probe.Expected.Blue, 12);
    }

    // A repaint draws the same again and raises nothing, damaged data or not.
    const std::size_t boxes = Backend->ErrorBoxes.size();
    // Repaints from what was loaded; no new error box may appear, even for damaged data.
    Window->Expose();
    EXPECT_EQ(Backend->ErrorBoxes.size(), boxes);
    EXPECT_TRUE(SamePixels(Window->Screen, expected));

    // Neither start-up nor the repaint may leave a file inside the folder open.
    EXPECT_EQ(OpenInside(folder), std::vector<std::string> {});
}

// Each instance is named after its case's Name.
INSTANTIATE_TEST_SUITE_P(Files, PictureFileTest, testing::ValuesIn(Cases()),
    [](const testing::TestParamInfo<PictureCase>& info) { return info.param.Name; });

}
