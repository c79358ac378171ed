// A checklist run that came to its end, as the lane's check message for remote monitoring.
#pragma once

#include "checks/report/HandoverReport.h"
#include "fleet/FleetMessages.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace parklane {

class ChecklistPanel;
class MqttPublisher;

// The run as it is published (its id, site and lane are the publisher's to fill): each step with
// its outcome and its evidence in short; ended is when the run came to its end.
fleet::CheckReport CheckReportOf(const LaneRun& run, RunEnd end, std::optional<SystemType> system,
                                 const QString& installer, const QDateTime& ended);

// Publishes each run of all steps that ends in the panel as the check message of lane. Ends with
// the panel or the publisher.
void PublishChecks(ChecklistPanel& panel, MqttPublisher& publisher, const QString& lane);

} // namespace parklane
