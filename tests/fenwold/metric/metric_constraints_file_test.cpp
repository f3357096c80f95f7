/*
 * Tests how metric constraints are exported to and imported from JSON files. Export must write
 * exact text, with sorted keys, four-space indents, version 1 and no empty arrays, and an import
 * must round-trip every getter and the built metric's average. Imports merge by fixed rules and
 * are all or nothing: any refused file leaves the constraints as they were. The path must pass an
 * extension check and hold no NUL; directories, FIFOs and missing files read as empty text, and
 * nesting is capped at 512 levels. SmallSection provides the model, snapshot captures every getter
 * so states can be compared, and entry renders an exported array item.
 */
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "constraints_test_models.hpp"

#include <fenwold/metric/brep_metric_constraints.hpp>
#include <fenwold/metric/grid_metric.hpp>
#include <fenwold/metric/internal/constraints_file.hpp>
#include <fenwold/metric/section_metric_constraints.hpp>
#include <lumbra/basic/lumbra_exception.hpp>

namespace morvel
{
    namespace
    {
        /// A section with three corners, a line and a surface.
        struct SmallSection
        {
            // Corners at (0, 0), (4, 0) and (0, 3), a line along the bottom edge and one triangle
            // surface joining them.
            SmallSection()
            {
                for( const auto& point : { Point2D{ { 0, 0 } },
                         Point2D{ { 4, 0 } }, Point2D{ { 0, 3 } } } )
                {
                    corners.push_back(
                        metric_test::add_corner( builder, point ) );
                }
                line = metric_test::add_line(
                    builder, Point2D{ { 0, 0 } }, Point2D{ { 4, 0 } } );
                surface = metric_test::add_triangle(
                    builder, { Point2D{ { 0, 0 } }, Point2D{ { 4, 0 } },
                                 Point2D{ { 0, 3 } } } );
            }

            // Maps a position in corners, in creation order, to the section's corner of that uuid.
            [[nodiscard]] const Corner2D& corner( index_t c ) const
            {
                return section.corner( corners[c] );
            }

            Section section;
            // Declared after section so that section is constructed before the builder that refers
            // to it.
            SectionBuilder builder{ section };
            std::vector< uuid > corners;
            uuid line;
            uuid surface;
        };

        /// Everything an import may change, as the getters show it.
        struct Snapshot
        {
            // Holds the same fields as the getters, so a snapshot taken before an import can be
            // compared with one taken after it.
            double default_metric;
            double gradation;
            // Holds nullopt where no size is set, so an unset size differs from any stored number.
            std::vector< std::optional< double > > sizes;

            [[nodiscard]] bool operator==( const Snapshot& ) const = default;
        };

        // Sizes are ordered as the three corners, then the line, then the surface, which gives
        // five entries for SmallSection.
        Snapshot snapshot(
            const SectionMetricConstraints& constraints, const SmallSection& m )
        {
            Snapshot result{ constraints.default_metric(),
                constraints.gradation(), {} };
            for( index_t c = 0; c < m.corners.size(); c++ )
            {
                result.sizes.push_back(
                    constraints.corner_metric( m.corner( c ) ) );
            }
            result.sizes.push_back(
                constraints.line_metric( m.section.line( m.line ) ) );
            result.sizes.push_back(
                constraints.surface_metric( m.section.surface( m.surface ) ) );
            return result;
        }

        // Reproduces one exported array item: the object is indented by eight spaces and its keys
        // by twelve, with id written before metric. The metric is passed as text so that the exact
        // number spelling, such as "100.0" or "1e-05", is checked.
        std::string entry( const uuid& id, const std::string& metric )
        {
            const std::string indent = "        ";
            return indent + "{\n" + indent + "    \"id\": \"" + id.string()
                   + "\",\n" + indent + "    \"metric\": " + metric + "\n"
                   + indent + "}";
        }

        // A fresh object writes a default of 0.0 and a gradation of 1.2 and leaves out the
        // corners, lines, surfaces and blocks keys, which have no entries.
        TEST( MetricConstraintsFile, FreshExportIsExact )
        {
            SmallSection model;
            SectionMetricConstraints constraints{ model.section };
            const metric_test::TemporaryFolder folder;
            const auto path = folder.file( "sizes.json" );
            constraints.export_constraints( path );
            EXPECT_EQ( metric_test::read_file( path ),
                "{\n"
                "    \"default\": 0.0,\n"
                "    \"gradation\": 1.2,\n"
                "    \"version\": 1\n"
                "}\n" );
        }

        // Sets one size in each of the four categories on a model with one voxel block, so every
        // key appears in the output.
        TEST( MetricConstraintsFile, FullExportIsExact )
        {
            metric_test::BlockModel model;
            metric_test::add_voxel_block(
                model, metric_test::cube_block( 0, 1, 1 ) );
            auto& builder = model.builder;
            const auto corner = metric_test::add_corner( builder, Point3D{} );
            const auto line = metric_test::add_line(
                builder, Point3D{}, Point3D{ { 1, 0, 0 } } );
            const auto& brep = model.brep;
            BRepMetricConstraints constraints{ brep };
            constraints.set_default_metric( 2. );
            constraints.set_gradation( 1.5 );
            constraints.set_corner_metric( brep.corner( corner ), 1e-05 );
            constraints.set_line_metric( brep.line( line ), 0.25 );
            constraints.set_surface_metric(
                brep.surface( model.surfaces[0] ), 3. );
            constraints.set_block_metric( model.block3d(), 100. );
            const metric_test::TemporaryFolder folder;
            const auto path = folder.file( "all.json" );
            constraints.export_constraints( path );
            // Keys appear in alphabetical order, whole numbers keep ".0" and 1e-05 is written with
            // an exponent. Each array holds its single entry and closes on its own line.
            const auto expected = absl::StrCat( "{\n", "    \"blocks\": [\n",
                entry( model.block, "100.0" ), "\n    ],\n",
                "    \"corners\": [\n", entry( corner, "1e-05" ), "\n    ],\n",
                "    \"default\": 2.0,\n", "    \"gradation\": 1.5,\n",
                "    \"lines\": [\n", entry( line, "0.25" ), "\n    ],\n",
                "    \"surfaces\": [\n", entry( model.surfaces[0], "3.0" ),
                "\n    ],\n", "    \"version\": 1\n", "}\n" );
            EXPECT_EQ( metric_test::read_file( path ), expected );
        }

        // Each case exports from a fresh object, imports into another fresh object, and compares
        // both the getters and the built metric's average.
        TEST( MetricConstraintsFile, RoundTrips )
        {
            SmallSection model;
            const metric_test::TemporaryFolder folder;
            struct Case
            {
                std::string name;
                std::function< void( SectionMetricConstraints& ) > set;
            };
            const std::vector< Case > cases{
                { "fresh", []( auto& ) {} },
                { "default only",
                    []( auto& c ) { c.set_default_metric( 0.1 + 0.2 ); } },
                { "tiny default",
                    []( auto& c ) { c.set_default_metric( 1.1e-6 ); } },
                { "sizes without default",
                    [&]( auto& c ) {
                        // A gradation just above 1, a repeating fraction and a large size check
                        // that the written digits preserve the exact value.
                        c.set_gradation( 1.0000001 );
                        c.set_corner_metric( model.corner( 0 ), 0.05 );
                        c.set_corner_metric( model.corner( 2 ), 1. / 3. );
                        c.set_line_metric(
                            model.section.line( model.line ), 7e7 );
                    } },
                { "sizes and default",
                    [&]( auto& c ) {
                        c.set_default_metric( 2. );
                        c.set_surface_metric(
                            model.section.surface( model.surface ), 0.3 );
                    } },
            };
            for( const auto& test_case : cases )
            {
                SCOPED_TRACE( test_case.name );
                SectionMetricConstraints exported{ model.section };
                test_case.set( exported );
                // The same path is reused by every case, and each export overwrites it. A name
                // with two dots still passes the extension check.
                const auto path = folder.file( "round.trip.json" );
                exported.export_constraints( path );
                SectionMetricConstraints imported{ model.section };
                imported.import_constraints( path );
                EXPECT_EQ(
                    snapshot( imported, model ), snapshot( exported, model ) );
                std::optional< double > exported_average;
                std::optional< double > imported_average;
                // When build_metric throws, that side's optional stays empty, so the two sides
                // must either both throw or give equal averages.
                try
                {
                    exported_average = exported.build_metric().average_metric();
                }
                catch( const LumbraException& )
                {
                }
                try
                {
                    imported_average = imported.build_metric().average_metric();
                }
                catch( const LumbraException& )
                {
                }
                EXPECT_EQ( exported_average, imported_average );
            }
        }

        TEST( MetricConstraintsFile, MergeRules )
        {
            SmallSection model;
            SectionMetricConstraints constraints{ model.section };
            constraints.set_default_metric( 2. );
            constraints.set_corner_metric( model.corner( 0 ), 0.2 );
            constraints.set_line_metric(
                model.section.line( model.line ), 0.9 );
            const metric_test::TemporaryFolder folder;
            // Corner 0 appears with 0.5 against a stored 0.2. Corner 1 appears twice, first with
            // 0.7 (with its keys in the other order) and then with 0.9. Corner 2 and the line are
            // absent from the file.
            const auto path = folder.write( "merge.json",
                absl::StrCat(
                    R"({"default": 0.0, "gradation": 1.5, "corners": [)",
                    R"({"id": ")", model.corners[0].string(),
                    R"(", "metric": 0.5},)", R"({"metric": 0.7, "id": ")",
                    model.corners[1].string(), R"("},)", R"({"id": ")",
                    model.corners[1].string(), R"(", "metric": 0.9}]})" ) );
            constraints.import_constraints( path );
            // The file's default and gradation replace the object's; 0.0
            // unsets the default.
            EXPECT_EQ( constraints.default_metric(), 0. );
            EXPECT_EQ( constraints.gradation(), 1.5 );
            // A stored size wins over the file's; within an array the first
            // entry of a uuid wins; sizes the file does not mention remain.
            EXPECT_EQ( constraints.corner_metric( model.corner( 0 ) ), 0.2 );
            EXPECT_EQ( constraints.corner_metric( model.corner( 1 ) ), 0.7 );
            EXPECT_EQ(
                constraints.corner_metric( model.corner( 2 ) ), std::nullopt );
            EXPECT_EQ(
                constraints.line_metric( model.section.line( model.line ) ),
                0.9 );

            // A file without "default" and "gradation" leaves them.
            constraints.set_default_metric( 4. );
            // An object with no keys changes nothing, and the default of 4 set just before must
            // survive.
            constraints.import_constraints(
                folder.write( "empty.json", "{}" ) );
            EXPECT_EQ( constraints.default_metric(), 4. );
            EXPECT_EQ( constraints.gradation(), 1.5 );
        }

        TEST( MetricConstraintsFile, MalformedFilesChangeNothing )
        {
            SmallSection model;
            const auto id = model.corners[1].string();
            // Prefix of the refusal message for a size that is too small; the refused value
            // follows as printed by the reader. 1e-7 is refused here while 1.1e-6 is accepted in
            // RoundTrips.
            const std::string epsilon =
                "[MetricConstraints] Metric should be larger than epsilon, "
                "provided ";
            enum struct Error
            {
                none,
                lumbra,
                parse,
                type,
                out_of_range
            };
            struct Case
            {
                std::string name;
                std::string content;
                Error error;
                std::string message; // checked for LumbraException
            };
            // A top-level array or number is read without error and sets nothing. Empty or
            // incomplete text fails to parse, and wrong JSON types give type_error. A missing id
            // or metric key and a number beyond double range give out_of_range, and a category
            // that is not an array gives a LumbraException naming the category.
            const std::vector< Case > cases{
                { "array on top", R"([{"default": 3.0}])", Error::none, "" },
                { "number on top", "3", Error::none, "" },
                { "text after the value", R"({"default": 3.0} [not read)",
                    Error::none, "" },
                { "empty file", "", Error::parse, "" },
                { "not JSON", R"({"default": 3.0,)", Error::parse, "" },
                { "lines is an object", R"({"default": 3.0, "lines": {}})",
                    Error::lumbra,
                    "[MetricConstraints] JSON value is not an array for "
                    "lines" },
                { "blocks is a number", R"({"blocks": 1})", Error::lumbra,
                    "[MetricConstraints] JSON value is not an array for "
                    "blocks" },
                { "default is text", R"({"default": "3"})", Error::type, "" },
                { "gradation is a boolean", R"({"gradation": true})",
                    Error::type, "" },
                { "entry is not an object", R"({"corners": [3]})", Error::type,
                    "" },
                { "entry without id", R"({"corners": [{"metric": 1.0}]})",
                    Error::out_of_range, "" },
                { "entry without metric",
                    R"({"corners": [{"id": ")" + id + R"("}]})",
                    Error::out_of_range, "" },
                { "id is a number", R"({"corners": [{"id": 5, "metric": 1}]})",
                    Error::type, "" },
                { "metric is text",
                    R"({"corners": [{"id": ")" + id + R"(", "metric": "1"}]})",
                    Error::type, "" },
                { "metric is a boolean",
                    R"({"corners": [{"id": ")" + id + R"(", "metric": true}]})",
                    Error::type, "" },
                { "id is no uuid",
                    R"({"corners": [{"id": "corner-1", "metric": 1}]})",
                    Error::lumbra, "[uuid] Invalid string: corner-1" },
                { "negative default", R"({"default": -1})", Error::lumbra,
                    epsilon + "-1" },
                { "tiny default", R"({"default": 1e-7})", Error::lumbra,
                    epsilon + "1e-07" },
                { "default beyond doubles", R"({"default": 1e400})",
                    Error::out_of_range, "" },
                { "gradation of 1", R"({"gradation": 1})", Error::lumbra,
                    "[MetricConstraints] Gradation should be larger than 1, "
                    "provided 1" },
                { "gradation below 1", R"({"gradation": 0.5})", Error::lumbra,
                    "[MetricConstraints] Gradation should be larger than 1, "
                    "provided 0.5" },
                { "zero size",
                    R"({"corners": [{"id": ")" + id + R"(", "metric": 0}]})",
                    Error::lumbra, epsilon + "0" },
                // Read after valid values: those are not kept either.
                { "negative size after valid values",
                    R"({"default": 3, "gradation": 2, "lines": [{"id": ")"
                        + model.line.string() + R"(", "metric": 1}],)"
                        + R"("surfaces": [{"id": ")" + model.surface.string()
                        + R"(", "metric": -2}]})",
                    Error::lumbra, epsilon + "-2" },
                { "bad entry after a valid one",
                    R"({"corners": [{"id": ")" + id
                        + R"(", "metric": 1}, {"id": 1, "metric": 1}]})",
                    Error::type, "" },
            };
            const metric_test::TemporaryFolder folder;
            for( const auto& test_case : cases )
            {
                SCOPED_TRACE( test_case.name );
                // Each case starts from the same state, a default of 5 and corner 0 at 0.5, which
                // a refused import must leave unchanged.
                SectionMetricConstraints constraints{ model.section };
                constraints.set_default_metric( 5. );
                constraints.set_corner_metric( model.corner( 0 ), 0.5 );
                const auto before = snapshot( constraints, model );
                const auto path =
                    folder.write( "malformed.json", test_case.content );
                const auto import = [&] {
                    constraints.import_constraints( path );
                };
                // Only the LumbraException case compares the message text; the three JSON library
                // cases check only the exception type.
                switch( test_case.error )
                {
                case Error::none:
                    EXPECT_NO_THROW( import() );
                    break;
                case Error::lumbra:
                    try
                    {
                        import();
                        ADD_FAILURE() << "no error";
                    }
                    catch( const LumbraException& error )
                    {
                        EXPECT_EQ(
                            std::string{ error.what() }, test_case.message );
                    }
                    break;
                case Error::parse:
                    EXPECT_THROW( import(), nlohmann::json::parse_error );
                    break;
                case Error::type:
                    EXPECT_THROW( import(), nlohmann::json::type_error );
                    break;
                case Error::out_of_range:
                    EXPECT_THROW( import(), nlohmann::json::out_of_range );
                    break;
                }
                // The reader stops after the first complete value and ignores the text after it,
                // so this file does set the default to 3 and cannot match the earlier snapshot.
                if( test_case.name == "text after the value" )
                {
                    EXPECT_EQ( constraints.default_metric(), 3. );
                    continue;
                }
                EXPECT_EQ( snapshot( constraints, model ), before );
            }
        }

        TEST( MetricConstraintsFile, ExtensionTest )
        {
            struct Case
            {
                std::string name;
                bool accepted;
            };
            // Every accepted name ends in lowercase "json", even without a dot as in "json", and
            // every refused name, including the empty one, does not.
            const std::vector< Case > cases{ { "sizes.json", true },
                { "a.b.json", true }, { "json", true }, { "sizes.JSON", false },
                { "sizes.json.bak", false }, { "sizes.", false },
                { "sizes", false }, { ".json", true }, { "", false } };
            for( const auto& test_case : cases )
            {
                EXPECT_EQ( detail::is_extension_json( test_case.name ),
                    test_case.accepted )
                    << test_case.name;
            }

            // Refused names touch no file.
            SmallSection model;
            SectionMetricConstraints constraints{ model.section };
            const metric_test::TemporaryFolder folder;
            const auto refused = folder.file( "sizes.JSON" );
            // Export and import are both refused with the same message, and the folder check below
            // shows that neither created a file.
            for( const auto& call : std::vector< std::function< void() > >{
                     [&] { constraints.export_constraints( refused ); },
                     [&] { constraints.import_constraints( refused ); } } )
            {
                try
                {
                    call();
                    ADD_FAILURE() << "no error";
                }
                catch( const LumbraException& error )
                {
                    EXPECT_STREQ( error.what(),
                        "[MetricConstraints] Only json file supported" );
                }
            }
            EXPECT_TRUE( folder.is_empty() );

            // An accepted name of no file reads as empty text.
            EXPECT_THROW(
                constraints.import_constraints( folder.file( "missing.json" ) ),
                nlohmann::json::parse_error );
        }

        TEST( MetricConstraintsFile, OnlyRegularFilesAreRead )
        {
            SmallSection model;
            SectionMetricConstraints constraints{ model.section };
            constraints.set_default_metric( 5. );
            const metric_test::TemporaryFolder folder;
            const auto directory = folder.file( "folder.json" );
            std::filesystem::create_directory( directory );
            const auto fifo = folder.file( "fifo.json" );
            // Permission 0600 lets only the owner read and write the FIFO.
            ASSERT_EQ( ::mkfifo( fifo.c_str(), 0600 ), 0 );
            for( const auto& path : { directory, fifo } )
            {
                SCOPED_TRACE( path );
                // A FIFO without writer would block its reader: the call
                // must end without one.
                auto import = std::async( std::launch::async, [&] {
                    try
                    {
                        constraints.import_constraints( path );
                    }
                    catch( const nlohmann::json::parse_error& )
                    {
                        return std::string{ "parse error" };
                    }
                    catch( const std::exception& error )
                    {
                        return std::string{ error.what() };
                    }
                    return std::string{ "no error" };
                } );
                if( import.wait_for( std::chrono::seconds( 10 ) )
                    == std::future_status::timeout )
                {
                    ADD_FAILURE() << "the import blocks";
                    // Unblock it with an empty write end.
                    ::close( ::open( path.c_str(), O_WRONLY | O_NONBLOCK ) );
                }
                // Both the directory and the FIFO must read as empty text, which fails to parse
                // and leaves the default of 5 unchanged.
                EXPECT_EQ( import.get(), "parse error" );
                EXPECT_EQ( constraints.default_metric(), 5. );
            }
        }

        TEST( MetricConstraintsFile, NamesWithNulAreRefused )
        {
            SmallSection model;
            SectionMetricConstraints constraints{ model.section };
            const metric_test::TemporaryFolder folder;
            const auto kept = folder.write( "notes.txt", "keep me" );
            // The explicit length of 6 keeps the NUL in the string. The name ends in "json", so it
            // passes the extension check, but a C string built from it would end at the NUL and
            // name notes.txt.
            const auto name = kept + std::string{ "\0.json", 6 };
            for( const auto& call : std::vector< std::function< void() > >{
                     [&] { constraints.export_constraints( name ); },
                     [&] { constraints.import_constraints( name ); } } )
            {
                try
                {
                    call();
                    ADD_FAILURE() << "no error";
                }
                catch( const LumbraException& error )
                {
                    EXPECT_STREQ( error.what(),
                        "[MetricConstraints] File name holds a NUL character" );
                }
            }
            // Neither export nor import may have touched the file that the text before the NUL
            // names.
            EXPECT_EQ( metric_test::read_file( kept ), "keep me" );
        }

        TEST( MetricConstraintsFile, NestingIsBoundedWhileReading )
        {
            // Containers nested `levels` deep, the top object included, under
            // a key the reader does not know.
            const auto nested = []( std::size_t levels ) {
                // For example, nested(3) gives {"default": 2, "extra": [[]]}, which is three
                // levels deep counting the top object.
                return R"({"default": 2, "extra": )"
                       + std::string( levels - 1, '[' )
                       + std::string( levels - 1, ']' ) + "}";
            };
            struct Case
            {
                std::string name;
                std::string content;
                bool accepted;
            };
            for( const auto& test_case :
                std::vector< Case >{
                    { "ordinary nesting in an unknown key",
                        R"({"default": 2, "extra": {"a": [1, {"b": [[], {}]}]}})",
                        true },
                    { "512 levels", nested( 512 ), true },
                    { "513 levels", nested( 513 ), false },
                    // Refused at the 513th '[' however long the rest is.
                    { "an endless opening", std::string( 1 << 20, '[' ),
                        false } } )
            {
                SCOPED_TRACE( test_case.name );
                SmallSection model;
                SectionMetricConstraints constraints{ model.section };
                constraints.set_default_metric( 5. );
                const metric_test::TemporaryFolder folder;
                const auto path =
                    folder.write( "nested.json", test_case.content );
                if( test_case.accepted )
                {
                    EXPECT_NO_THROW( constraints.import_constraints( path ) );
                    // An unknown key is skipped, even when it holds nested containers, while the
                    // known default is still applied.
                    EXPECT_EQ( constraints.default_metric(), 2. );
                    continue;
                }
                try
                {
                    constraints.import_constraints( path );
                    ADD_FAILURE() << "no error";
                }
                catch( const nlohmann::json::parse_error& error )
                {
                    EXPECT_NE( std::string{ error.what() }.find(
                                   "nesting deeper than 512 levels" ),
                        std::string::npos )
                        << error.what();
                }
                // A refused file must also leave the default that was set beforehand.
                EXPECT_EQ( constraints.default_metric(), 5. );
            }
        }

        TEST( MetricConstraintsFile, UnwritableFileIsReported )
        {
            SmallSection model;
            SectionMetricConstraints constraints{ model.section };
            const metric_test::TemporaryFolder folder;
            // The subfolder "missing" does not exist, so the file cannot be created.
            const auto path = folder.file( "missing/sizes.json" );
            try
            {
                constraints.export_constraints( path );
                ADD_FAILURE() << "no error";
            }
            catch( const LumbraException& error )
            {
                EXPECT_EQ( std::string{ error.what() },
                    "[MetricConstraints] Could not write file " + path );
            }
            // The failed export must leave neither a partial file nor the missing subfolder
            // behind.
            EXPECT_TRUE( folder.is_empty() );
        }

        TEST( MetricConstraintsFile, SectionKeepsImportedBlockSizes )
        {
            SmallSection model;
            SectionMetricConstraints constraints{ model.section };
            constraints.set_corner_metric( model.corner( 0 ), 0.5 );
            const uuid small_block;
            const uuid large_block;
            const metric_test::TemporaryFolder folder;
            // The section has no blocks, but block sizes imported by uuid are still stored.
            constraints.import_constraints( folder.write( "blocks.json",
                absl::StrCat( R"({"blocks": [{"id": ")", small_block.string(),
                    R"(", "metric": 0.1}, {"id": ")", large_block.string(),
                    R"(", "metric": 3}]})" ) ) );

            // Written again on export.
            const auto path = folder.file( "again.json" );
            constraints.export_constraints( path );
            const auto document =
                nlohmann::json::parse( metric_test::read_file( path ) );
            ASSERT_TRUE( document.contains( "blocks" ) );
            // Both imported block entries are written again.
            EXPECT_EQ( document["blocks"].size(), 2u );

            // They count: one corner size is no longer alone (a grid), the
            // smallest size 0.1 sets the cell length and the largest, 3, the
            // default cell value; but nothing is painted for them.
            const auto& metric = constraints.build_metric();
            // build_metric returns a reference, and the cast checks that the sizes led to a grid
            // metric.
            ASSERT_NE(
                dynamic_cast< const GridMetric2D* >( &metric ), nullptr );
            // A point next to corner 0 reads that corner's size of 0.5.
            EXPECT_EQ( metric.metric( Point2D{ { 0.01, 0.01 } } ), 0.5 );
            // Cell (2, 0) of length 0.1: two steps of (1.2 - 1) * 0.1 away.
            EXPECT_DOUBLE_EQ( metric.metric( Point2D{ { 0.25, 0.05 } } ),
                0.5 + 2 * 0.2 * 0.1 );
            // A point far from every corner reads the default cell value of 3, the largest block
            // size.
            EXPECT_EQ( metric.metric( Point2D{ { 40, 30 } } ), 3. );
            // Every sampled point over the triangle's bounding box reads at least 0.5, so the
            // block size of 0.1 is painted nowhere.
            for( double x = 0; x <= 4; x += 0.25 )
            {
                for( double y = 0; y <= 3; y += 0.25 )
                {
                    EXPECT_GE( metric.metric( Point2D{ { x, y } } ), 0.5 );
                }
            }
        }
    } // namespace
} // namespace morvel
