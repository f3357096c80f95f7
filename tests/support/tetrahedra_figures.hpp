#pragma once
// How good the block meshes of a model are: the number of active
// tetrahedra, how many have a volume that is not positive, and the worst
// mean-ratio quality, 12 (3 |V|)^(2/3) / (sum of the squared edge lengths):
// 1 for a regular tetrahedron, 0 for a flat one.

#include <algorithm>
#include <array>
#include <cmath>

#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/mesh/solid_mesh.hpp>
#include <lumbra/model/brep.hpp>

namespace morvel::test
{
    struct TetrahedraFigures
    {
        index_t nb_tetrahedra{ 0 };
        index_t nb_non_positive{ 0 };
        /// 1 when there is no tetrahedron.
        double worst_quality{ 1. };
    };

    [[nodiscard]] inline TetrahedraFigures tetrahedra_figures( const BRep& model )
    {
        TetrahedraFigures figures;
        for( const auto& block : model.blocks() )
        {
            const auto& mesh = block.mesh();
            for( index_t t = 0; t < mesh.nb_polyhedra(); t++ )
            {
                if( !mesh.is_polyhedron_active( t )
                    || mesh.nb_polyhedron_vertices( t ) != 4 )
                {
                    continue;
                }
                std::array< Point3D, 4 > p;
                for( local_index_t k = 0; k < 4; k++ )
                {
                    p[k] = mesh.point( mesh.polyhedron_vertex( { t, k } ) );
                }
                const Vector3D a{ p[0], p[1] };
                const Vector3D b{ p[0], p[2] };
                const Vector3D c{ p[0], p[3] };
                const auto volume = a.dot( b.cross( c ) ) / 6.;
                double squares = 0.;
                for( local_index_t i = 0; i < 4; i++ )
                {
                    for( local_index_t j = i + 1; j < 4; j++ )
                    {
                        const auto length = Vector3D{ p[i], p[j] }.length();
                        squares += length * length;
                    }
                }
                figures.nb_tetrahedra++;
                if( !( volume > 0. ) )
                {
                    figures.nb_non_positive++;
                }
                const auto quality =
                    squares > 0.
                        ? 12. * std::cbrt( 9. * volume * volume ) / squares
                        : 0.;
                figures.worst_quality = std::min( figures.worst_quality,
                    volume > 0. ? quality : 0. );
            }
        }
        return figures;
    }
} // namespace morvel::test
