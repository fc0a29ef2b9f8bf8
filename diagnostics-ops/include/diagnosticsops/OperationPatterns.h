/*
 * Joins the region walk of OperationPatternIO to a visiting order chosen at compile time. The base
 * class asks for unit indices through two protected hooks; the template passes both calls to an
 * order object it holds by value, so each operation keeps its own position. Two macros then build
 * the classes: the first binds an order and leaves the kind open, the second fixes the kind, so
 * those classes need only a device identifier.
 */
#pragma once
// The pattern passes (sequential, butterfly, random permutation; each as a read
// and a write class that differ only in their kind) and the twelve diagnostic
// and benchmark operations, which add nothing but their kind.
#include <string>

#include "diagnosticsops/OperationPatternIO.h"
#include "diagnosticsops/PatternOrder.h"
#include "diagnosticsops/RandomPermutation.h"

// Order must be default-constructible and offer reset(count) and next().
template <class Order>
class OperationPattern : public OperationPatternIO {
public:
    using OperationPatternIO::OperationPatternIO;
    const Order& getOrder() const { return m_order; }

protected:
    // Must run before the first nextIndex of a pass: ButterflyOrder counts back from the unit
    // count given here. With 5 units it yields 0, 4, 1, 3, 2.
    void resetPattern(uint64_t unitCount) override { m_order.reset(unitCount); }
    // Nothing here stops at the unit count, so the caller has to count its calls: after 5 units
    // SequentialOrder would go on with 5, which is outside the region.
    uint64_t nextIndex() override { return m_order.next(); }

private:
    Order m_order;
};

// The kind stays a parameter because one class serves both a diagnostic and a benchmark kind.
#define KX_PATTERN_CLASS(Name, Order)                                                      \
    class Name : public OperationPattern<Order> {                                          \
    public:                                                                                \
        Name(std::string deviceIdentifier, OperationKind kind)                            \
            : OperationPattern<Order>(std::move(deviceIdentifier), kind) {}               \
    };
KX_PATTERN_CLASS(OperationSequentialRead, SequentialOrder)
KX_PATTERN_CLASS(OperationSequentialWrite, SequentialOrder)
KX_PATTERN_CLASS(OperationButterflyRead, ButterflyOrder)
KX_PATTERN_CLASS(OperationButterflyWrite, ButterflyOrder)
KX_PATTERN_CLASS(OperationRandomRead, RandomPermutation)
KX_PATTERN_CLASS(OperationRandomWrite, RandomPermutation)
#undef KX_PATTERN_CLASS

#define KX_LEAF_CLASS(Name, Base, Kind)                                                    \
    class Name : public Base {                                                             \
    public:                                                                                \
        explicit Name(std::string deviceIdentifier) : Base(std::move(deviceIdentifier), Kind) {} \
    };
KX_LEAF_CLASS(OperationDiagnosticSequentialRead, OperationSequentialRead, okDiagnosticSequentialRead)
KX_LEAF_CLASS(OperationDiagnosticRandomRead, OperationRandomRead, okDiagnosticRandomRead)
KX_LEAF_CLASS(OperationDiagnosticButterflyRead, OperationButterflyRead, okDiagnosticButterflyRead)
KX_LEAF_CLASS(OperationDiagnosticSequentialWrite, OperationSequentialWrite, okDiagnosticSequentialWrite)
KX_LEAF_CLASS(OperationDiagnosticRandomWrite, OperationRandomWrite, okDiagnosticRandomWrite)
KX_LEAF_CLASS(OperationDiagnosticButterflyWrite, OperationButterflyWrite, okDiagnosticButterflyWrite)
KX_LEAF_CLASS(OperationBenchmarkSequentialRead, OperationSequentialRead, okBenchmarkSequentialRead)
KX_LEAF_CLASS(OperationBenchmarkRandomRead, OperationRandomRead, okBenchmarkRandomRead)
KX_LEAF_CLASS(OperationBenchmarkButterflyRead, OperationButterflyRead, okBenchmarkButterflyRead)
KX_LEAF_CLASS(OperationBenchmarkSequentialWrite, OperationSequentialWrite, okBenchmarkSequentialWrite)
KX_LEAF_CLASS(OperationBenchmarkRandomWrite, OperationRandomWrite, okBenchmarkRandomWrite)
KX_LEAF_CLASS(OperationBenchmarkButterflyWrite, OperationButterflyWrite, okBenchmarkButterflyWrite)
#undef KX_LEAF_CLASS
