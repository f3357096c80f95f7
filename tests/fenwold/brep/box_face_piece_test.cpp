// A side of a box cut from a CAD solid (a twisted loft fragmented with the
// box), remeshed by the whole call without the optional stages: at these
// sizes the flattened regions the front leaves near one corner of the face
// once came back with flat triangles and triangles lying over their
// neighbours, which block meshing then refused.
#include <array>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/model/brep.hpp>

#include <fenwold/brep/common.hpp>
#include <fenwold/brep/remesh.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include <support/model_building.hpp>
#include <support/model_checks.hpp>

#include "cad_face.hpp"

namespace
{
    using namespace morvel;

    // The face of cad_face.hpp with its points numbered as another export
    // of it listed them, corners first: the remeshing depends on the order
    // of the vertices, and the fault showed with this one. FACE_ORDER[node]
    // is the point's number in cad_face.hpp.
    constexpr std::array< index_t, 142 > FACE_ORDER{ 0, 10, 20, 21, 1, 2, 3, 4,
        5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 24, 25, 26,
        27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 125, 100, 49, 60,
        111, 69, 81, 54, 102, 45, 48, 124, 72, 77, 63, 71, 101, 105, 113, 104,
        114, 115, 88, 131, 117, 110, 106, 129, 103, 119, 118, 109, 96, 87, 108,
        42, 99, 121, 122, 120, 126, 95, 73, 130, 92, 56, 78, 94, 97, 61, 82, 62,
        68, 58, 85, 59, 53, 84, 98, 127, 93, 123, 107, 132, 43, 74, 55, 112, 51,
        50, 83, 90, 133, 116, 128, 134, 46, 86, 75, 44, 40, 76, 47, 41, 57, 65,
        70, 79, 64, 80, 139, 140, 141, 67, 52, 66, 91, 135, 136, 137, 138, 89 };

    /// The face x = 0.5, its four sides and their corners (nodes 0 to 3),
    /// every vertex tied by position.
    BRep box_face()
    {
        std::array< index_t, FACE_ORDER.size() > node_of{};
        std::vector< std::array< double, 3 > > points;
        for( index_t node = 0; node < FACE_ORDER.size(); node++ )
        {
            node_of[FACE_ORDER[node]] = node;
            points.push_back( test::CAD_FACE_POINTS[FACE_ORDER[node]] );
        }
        const auto nodes = [&node_of]( std::span< const unsigned > side ) {
            std::vector< index_t > result;
            for( const auto point : side )
            {
                result.push_back( node_of[point] );
            }
            return result;
        };
        const std::array< test::PieceLine, 4 > lines{ {
            { false, { 0, 1 }, nodes( test::CAD_FACE_SIDE_0 ) },
            { false, { 1, 2 }, nodes( test::CAD_FACE_SIDE_1 ) },
            { false, { 2, 3 }, nodes( test::CAD_FACE_SIDE_2 ) },
            { false, { 0, 3 }, nodes( test::CAD_FACE_SIDE_3 ) },
        } };
        test::PieceSurface surface{ { 0, 1, 2, 3 }, {}, {} };
        for( const auto& triangle : test::CAD_FACE_TRIANGLES )
        {
            surface.triangles.push_back( { node_of[triangle[0]],
                node_of[triangle[1]], node_of[triangle[2]] } );
        }
        const std::array< index_t, 4 > corners{ 0, 1, 2, 3 };
        return test::make_model_piece( points, corners, lines,
            std::span{ &surface, 1 }, test::PieceVertices::every_point );
    }

    TEST( BoxFacePiece, comes_out_valid_before_the_optional_stages )
    {
        FenwoldBRep::initialize();
        for( const double size : { 0.02, 0.04 } )
        {
            SCOPED_TRACE( size );
            auto model = box_face();
            ASSERT_EQ(
                test::validate_model( model ), std::vector< std::string >{} );
            const ConstantMetric3D metric{ size };
            const auto [output, mapping] =
                detail::remesh( model, metric, detail::BRepRemeshOptions{} );
            EXPECT_EQ(
                test::validate_model( output ), std::vector< std::string >{} );
        }
    }
} // namespace
