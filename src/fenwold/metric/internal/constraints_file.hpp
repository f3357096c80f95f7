#pragma once
// The values a metric constraints object stores (default size, gradation,
// one size per component), the range rules they obey, and their JSON file.
// Nothing here depends on the model kind: both constraints classes use it.

#include <iosfwd>
#include <optional>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include <lumbra/basic/uuid.hpp>

#include <fenwold/metric/metric.hpp>

namespace morvel
{
    namespace detail
    {
        using ComponentMetrics = absl::flat_hash_map< uuid, double >;

        struct MetricConstraintsValues
        {
            /// 0.0 means that no default size is set.
            double default_metric{ 0. };
            double gradation{ 1.2 };
            ComponentMetrics corners;
            ComponentMetrics lines;
            ComponentMetrics surfaces;
            ComponentMetrics blocks;

            [[nodiscard]] friend bool operator==(
                const MetricConstraintsValues&,
                const MetricConstraintsValues& ) = default;
        };

        /// LumbraException "[MetricConstraints] Metric should be larger than
        /// epsilon, provided <size>" unless size > METRIC_EPSILON (NaN
        /// fails), and "[MetricConstraints] Metric should be finite,
        /// provided inf" for an infinite size, which the file could not
        /// hold: the rule of is_usable_metric_value.
        void check_metric( double size );

        /// The same rules for a gradation, which must be greater than 1.
        void check_gradation( double gradation );

        [[nodiscard]] std::optional< double > map_value(
            const ComponentMetrics& metrics, const uuid& id );

        /// True when the text after the last '.' (the whole name when it has
        /// none) is exactly "json".
        [[nodiscard]] bool is_extension_json( std::string_view file_name );

        /// The pretty-printed document: keys ascending, four-space
        /// indentation, a final line feed. Entries of a map follow its
        /// iteration order.
        void write_constraints(
            std::ostream& output, const MetricConstraintsValues& values );

        /// Reads one JSON value from the stream (text after it is left
        /// unread) and merges it into `values`: "default" and "gradation"
        /// replace the stored ones (a default of 0.0 unsets it), component
        /// sizes are added for components that have none (within an array
        /// the first entry of a uuid wins). Every value read is checked as
        /// the setters check theirs. A top value that is not an object
        /// changes nothing.
        ///
        /// All or nothing: on any failure `values` is unchanged. Errors of
        /// the JSON library (syntax, wrong types, missing keys) and of the
        /// uuid text pass unchanged; containers nested more than 512 deep
        /// (counting the top one) fail with a JSON parse error as soon as
        /// the parser meets them; a list that is not an array fails with
        /// "[MetricConstraints] JSON value is not an array for <key>".
        void read_constraints(
            std::istream& input, MetricConstraintsValues& values );

        /// Checks the name ("[MetricConstraints] File name holds a NUL
        /// character", then "[MetricConstraints] Only json file supported",
        /// before any file access), then writes the file, or fails with
        /// "[MetricConstraints] Could not write file <name>".
        void export_constraints_file(
            std::string_view file_name, const MetricConstraintsValues& values );

        /// Checks the name as export_constraints_file does, then
        /// read_constraints from the file. Only a regular file (or a link to
        /// one) is opened; anything else (a directory, a FIFO, a device), a
        /// file that cannot be opened and one whose reading fails read as
        /// empty text: a JSON parse error.
        void import_constraints_file(
            std::string_view file_name, MetricConstraintsValues& values );
    } // namespace detail
} // namespace morvel
