// A piece cut from a lofted solid (a band of 33 triangles around a thin
// neck, two circles and a seam between them), remeshed by the whole call
// without block meshing at a size where its surface relaxation once swapped
// triangles into folds of up to 176 degrees.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/mesh/surface_mesh.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/brep_builder.hpp>

#include <fenwold/brep/common.hpp>
#include <fenwold/brep/remesh.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include "../../support/model_building.hpp"
#include "../../support/model_checks.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    /// The largest angle, in degrees, between the normals of two triangles
    /// of one surface sharing an edge.
    double largest_turn( const BRep& model )
    {
        // Starts at zero, so a model with no pair of adjacent triangles that both have normals
        // gives 0.
        double largest{ 0 };
        for( const auto& surface : model.surfaces() )
        {
            const auto& mesh = surface.mesh();
            for( index_t p = 0; p < mesh.nb_polygons(); p++ )
            {
                // The normal is optional; when a polygon has none, the loop condition ends the
                // edge loop at once, so its edges are skipped.
                const auto normal = mesh.polygon_normal( p );
                for( index_t e = 0; normal && e < 3; e++ )
                {
                    // A border edge has no adjacent polygon, so other_normal stays empty and the
                    // edge is skipped. An inner edge is met once from each side, which leaves the
                    // maximum unchanged.
                    const auto other = mesh.polygon_adjacent( { p, e } );
                    const auto other_normal =
                        other ? mesh.polygon_normal( *other ) : std::nullopt;
                    if( other_normal )
                    {
                        // Rounding can put the dot product of two unit normals just past ±1, where
                        // acos is undefined, so it is clamped first. Normals with dot product 0
                        // give acos(0) = π/2, which is 90 degrees; opposite normals with dot
                        // product -1 give 180.
                        largest = std::max( largest,
                            std::acos( std::clamp(
                                normal->dot( *other_normal ), -1., 1. ) )
                                * 180. / M_PI );
                    }
                }
            }
        }
        return largest;
    }

    // 21 points and 33 triangles; the lines and triangles refer to points by their rank in this
    // list.
    BRep make_neck_band()
    {
        const std::vector< std::array< double, 3 > > points{
            { 0.71178232600619129, -0.012706119769243423, 0.32123046065632871 },
            { 0.67279461383390404, 0.029774375281749081, 0.32025059421760999 },
            { 0.63163154291198542, -0.0088521133447017133,
                0.31344787556333836 },
            { 0.67057731854908753, -0.051103115167069828, 0.31404214174869061 },
            { 0.75447397178197617, 0.0034770315925581659,
                0.023602137018606924 },
            { 0.70915893873447255, 0.067912846030308949, 0.023899560377604757 },
            { 0.6340596462025625, 0.044806380418288334, 0.026966241574583542 },
            { 0.63304232051739429, -0.033905108334063815,
                0.028140134445204197 },
            { 0.70746814099864974, -0.059494861328111805,
                0.026618016947900554 },
            { 0.72945387278662543, 0.0093669317158618128,
                0.095536576175919458 },
            { 0.71395426516546012, 0.0084814772877089672, 0.17032675067989533 },
            { 0.70826680960974764, 0.00090286749206411332,
                0.24612839623180519 },
            { 0.67748520428613834, -0.0031671098310823726,
                0.12520208954712719 },
            { 0.680797334056363, -0.0024519927325371243, 0.20025344366397513 },
            { 0.65469276076450345, 0.015290595917485253, 0.076378533492638984 },
            { 0.6794666032742489, -0.03071257829902703, 0.073545183127586303 },
            { 0.68492024342678981, 0.027790722018932422, 0.13371151103351969 },
            { 0.6823988653916423, 0.017232464605603001, 0.20247732193823662 },
            { 0.6630471857087431, 0.0026997396059931155, 0.25628656917697823 },
            { 0.67459628477523625, -0.025766934187893126, 0.26677380348133906 },
            { 0.69469543203798079, 0.049021523196379292, 0.076231965299548204 },
        };
        // Corner 0 sits at point 0 and corner 1 at point 4, the ends of the seam.
        const std::vector< index_t > corners{ 0, 4 };
        // Each circle is flagged true and has a single corner. The seam, flagged false, runs from
        // corner 1 to corner 0 through points 9, 10 and 11.
        const std::vector< PieceLine > lines{
            { true, { 0 }, { 0, 1, 2, 3 } },
            { true, { 1 }, { 4, 5, 6, 7, 8 } },
            { false, { 1, 0 }, { 4, 9, 10, 11, 0 } },
        };
        const std::vector< std::array< index_t, 3 > > triangles{ { 8, 4, 9 },
            { 12, 10, 13 }, { 14, 7, 15 }, { 7, 14, 6 }, { 7, 8, 15 },
            { 8, 9, 15 }, { 16, 13, 17 }, { 17, 13, 18 }, { 11, 1, 0 },
            { 9, 4, 5 }, { 3, 19, 0 }, { 19, 11, 0 }, { 13, 11, 19 },
            { 12, 16, 14 }, { 18, 13, 19 }, { 9, 12, 15 }, { 19, 2, 18 },
            { 6, 14, 5 }, { 13, 10, 11 }, { 12, 14, 15 }, { 13, 16, 12 },
            { 17, 10, 16 }, { 2, 19, 3 }, { 18, 2, 1 }, { 16, 10, 9 },
            { 10, 12, 9 }, { 11, 18, 1 }, { 17, 11, 10 }, { 20, 5, 14 },
            { 20, 16, 9 }, { 11, 17, 18 }, { 5, 20, 9 }, { 16, 20, 14 } };

        // The two circles bound the piece, and the seam lies inside it.
        const std::vector< index_t > boundary{ 0, 1 };
        const std::vector< index_t > internal{ 2 };
        return make_surface_piece(
            points, corners, lines, boundary, internal, triangles );
    }

    // Folds are counted from 150 degrees; the input turns by up to 143.
    TEST( SeamedNeckPiece, RelaxationFoldsNoPairOfTriangles )
    {
        FenwoldBRep::initialize();
        auto model = make_neck_band();
        // The input has to be valid already, so any fault in the output comes from the remesh.
        ASSERT_TRUE( validate_model( model ).empty() );
        const auto input_turn = largest_turn( model );
        // With the input's turns kept below the threshold, a turn above 150 degrees can only come
        // from the remesh.
        ASSERT_LT( input_turn, 150. );
        detail::BRepRemeshOptions options;
        // The chained assignment sets all four flags to true. mesh_blocks is not assigned here.
        options.repair_lines = options.repair_surfaces = options.relax_lines =
            options.relax_surfaces = true;
        const ConstantMetric3D metric{ 0.03 };
        // Only the output is checked; the mapping is unused.
        const auto [output, mapping] = detail::remesh( model, metric, options );
        EXPECT_TRUE( validate_model( output ).empty() );
        EXPECT_LE( largest_turn( output ), 150. )
            << "the input turns by " << input_turn << " degrees at most";
    }
} // namespace
