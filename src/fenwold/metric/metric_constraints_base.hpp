/*
 * Declares the public operations shared by the constraint classes of each model kind; each
 * forwards to a MetricConstraintsImpl that the object owns through impl_. The constructor is
 * protected, so only a derived class can create one, passing in its own Impl. The destructor and
 * all members are defined in the impl header and instantiated explicitly for each model kind.
 */
#pragma once
// The operations that BRepMetricConstraints and SectionMetricConstraints
// share, over their model kind (see brep_metric_constraints.hpp for what they
// do). Instantiated for BRep and Section only.

#include <memory>
#include <optional>
#include <string_view>

#include <fenwold/metric/metric.hpp>

namespace morvel
{
    // Forward declarations keep the model headers out of this one.
    template < index_t dimension >
    class Corner;
    template < index_t dimension >
    class Line;
    template < index_t dimension >
    class Surface;

    namespace detail
    {
        template < typename Model >
        class MetricConstraintsImpl;

        template < typename Model, index_t dimension >
        class MetricConstraintsBase
        {
        public:
            // Declared here but defined where MetricConstraintsImpl is complete, as the unique_ptr
            // member needs.
            ~MetricConstraintsBase();

            MetricConstraintsBase( const MetricConstraintsBase& ) = delete;
            MetricConstraintsBase& operator=(
                const MetricConstraintsBase& ) = delete;

            void set_default_metric( double size );
            /// 0.0 when no default size is set.
            [[nodiscard]] double default_metric() const;

            void set_gradation( double gradation );
            [[nodiscard]] double gradation() const;

            void set_corner_metric(
                const Corner< dimension >& corner, double size );
            void set_line_metric( const Line< dimension >& line, double size );
            void set_surface_metric(
                const Surface< dimension >& surface, double size );

            [[nodiscard]] std::optional< double > corner_metric(
                const Corner< dimension >& corner ) const;
            [[nodiscard]] std::optional< double > line_metric(
                const Line< dimension >& line ) const;
            [[nodiscard]] std::optional< double > surface_metric(
                const Surface< dimension >& surface ) const;

            // The returned reference stays owned by this object and is replaced by the next call.
            [[nodiscard]] const Metric< dimension >& build_metric();

            void export_constraints( std::string_view file_name );
            void import_constraints( std::string_view file_name );

        protected:
            explicit MetricConstraintsBase(
                std::unique_ptr< MetricConstraintsImpl< Model > > impl );

            // Lets derived classes reach the impl for operations of their own model kind.
            [[nodiscard]] MetricConstraintsImpl< Model >& impl();
            [[nodiscard]] const MetricConstraintsImpl< Model >& impl() const;

        private:
            std::unique_ptr< MetricConstraintsImpl< Model > > impl_;
        };
    } // namespace detail
} // namespace morvel
