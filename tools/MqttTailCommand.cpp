// "lanectl mqtt-tail": subscribes to parklane/SITE/LANE/# and prints each plate, state and
// presence message as it comes. Messages come from the network: each is checked, and what is
// printed of it is escaped.
#include "tools/MqttTailCommand.h"

#include "fleet/MqttAddress.h"
#include "fleet/MqttSender.h"
#include "options/NumberRules.h"
#include "tools/Arguments.h"

#include <mosquitto.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

namespace parklane::lanectl {

namespace {

// Site and lane start as "+", MQTT's one-level wildcard, so with neither option the subscription
// covers every site and every lane; count stays 0 unless --count is given.
struct TailOptions {
    fleet::MqttAddress address;
    std::string site = "+";
    std::string lane = "+";
    std::string clientId;
    std::string password;
    std::string caFile;
    bool json = false;
    long count = 0; // stop after this many messages printed; 0: never
};

// Any argument not starting with "--" is the broker URL, and a second one is refused; --json is
// the one option without a value, and every other option takes the next argument, which is
// consumed whatever it looks like.
TailOptions ReadOptions(Args args) {
    TailOptions o;
    std::optional<std::string> url;
    std::optional<std::string> passwordFile;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!arg.starts_with("--")) {
            if (url) {
                throw UsageError("mqtt-tail takes one broker address, not " + Quoted(arg));
            }
            url = arg;
            continue;
        }
        RequireOption(MqttTailSubcommand, arg);
        if (arg == "--json") {
            o.json = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            throw UsageError(arg + " needs a value");
        }
        const std::string& value = args[++i];
        if (arg == "--site") {
            o.site = fleet::TopicLevel(value);
        } else if (arg == "--lane") {
            o.lane = fleet::TopicLevel(value);
        } else if (arg == "--client-id") {
            o.clientId = value;
        } else if (arg == "--password-file") {
            passwordFile = value;
        } else if (arg == "--ca") {
            o.caFile = value;
        } else {
            // The last branch takes whatever option is left over from the ones above, which among
            // the table's options is --count; its range starts at 1, so "--count 0" is refused and
            // 0 only ever means that no limit was given.
            static constexpr WholeNumberRule Count{"a number of messages", 1, 1000000000};
            o.count = static_cast<long>(ParseNumberArgument(value, Count, "--count"));
        }
    }
    if (!url) {
        throw UsageError("mqtt-tail needs the broker's address: mqtt://HOST[:PORT]");
    }
    // The URL and the password file are read only after the loop, so options may come before or
    // after the URL; an AddressError from either becomes a usage error.
    try {
        o.address = fleet::ParseMqttAddress(*url);
        if (passwordFile) {
            o.password = fleet::ReadPasswordFile(*passwordFile);
        }
    } catch (const fleet::AddressError& error) {
        throw UsageError(error.what());
    }
    return o;
}

// State shared between RunMqttTail and the two callbacks, reached through mosquitto's user-data
// pointer; the callbacks run inside mosquitto_loop on the calling thread, so no locking is needed.
// A non-empty refusal ends the run with status 1, problem holds an output failure thrown at the
// end, and done stops the loop.
struct Tail {
    TailOptions options;
    std::ostream* out = nullptr;
    long printed = 0;
    std::string refusal;
    std::string problem;
    bool done = false;
};

// Messages that arrive after done is set are dropped. A negative payloadlen is clamped to an empty
// payload.
void OnMessage(mosquitto*, void* data, const mosquitto_message* message) {
    auto* tail = static_cast<Tail*>(data);
    if (tail->done || message->topic == nullptr) {
        return;
    }
    const std::string_view payload(static_cast<const char*>(message->payload),
                                   static_cast<std::size_t>(std::max(message->payloadlen, 0)));
    std::string problem;
    const std::optional<std::string> line =
        MqttTailLine(message->topic, payload, tail->options.json, problem);
    // A message that is not the console's is reported on standard error and not counted towards
    // --count.
    if (!line) {
        std::cerr << "lanectl: mqtt-tail: " << problem << '\n';
        return;
    }
    *tail->out << *line << '\n';
    if (const std::string failure = FlushOutput(*tail->out); !failure.empty()) {
        tail->problem = failure;
        tail->done = true;
        return;
    }
    // Only printed lines count: with --count 3 the third printed line sets done, and the loop
    // stops at its next check.
    if (tail->options.count > 0 && ++tail->printed >= tail->options.count) {
        tail->done = true;
    }
}

// A non-zero code is the broker's refusal in its CONNACK; in MQTT 3.1.1, 4 and 5 are a bad user
// name or password and not authorised.
void OnConnect(mosquitto* mosq, void* data, int code) {
    auto* tail = static_cast<Tail*>(data);
    if (code != 0) {
        tail->refusal = code == 4 || code == 5
                            ? "the broker refused the login: wrong user name "
                              "or password, or not allowed"
                            : "the broker refused the login (code " + std::to_string(code) + ")";
        return;
    }
    // Subscribed on every successful connect, reconnects included, so a clean session gets its
    // subscription back; with --lane gate and no --site the topic is "parklane/+/gate/#", at QoS
    // 1.
    const std::string topic = "parklane/" + tail->options.site + "/" + tail->options.lane + "/#";
    mosquitto_subscribe(mosq, nullptr, topic.c_str(), 1);
}

int RunMqttTail(Args args, std::ostream& out) {
    Tail tail;
    tail.options = ReadOptions(args);
    tail.out = &out;
    const TailOptions& o = tail.options;
    mosquitto_lib_init();
    // With a client id the broker keeps the subscription, and what comes while mqtt-tail is
    // away, for the next run with the same id.
    const bool persistent = !o.clientId.empty();
    // A null id makes the library pick a random one and needs a clean session; a given id asks the
    // broker for a persistent session.
    mosquitto* mosq = mosquitto_new(persistent ? o.clientId.c_str() : nullptr, !persistent, &tail);
    if (mosq == nullptr) {
        throw std::runtime_error(std::string("no MQTT client: ") + std::strerror(errno));
    }
    // The protocol version has to be set before the connect below.
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq, OnConnect);
    mosquitto_message_callback_set(mosq, OnMessage);
    // A password is only sent with a user name, and an empty one is sent as none.
    if (!o.address.user.empty()) {
        mosquitto_username_pw_set(mosq, o.address.user.c_str(),
                                  o.password.empty() ? nullptr : o.password.c_str());
    }
    if (o.address.tls) {
        // Without --ca the system certificate directory is used to check the broker's certificate.
        const int rc =
            o.caFile.empty()
                ? mosquitto_tls_set(mosq, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr)
                : mosquitto_tls_set(mosq, o.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            mosquitto_destroy(mosq);
            throw UsageError("--ca " + Quoted(o.caFile) + ": not a readable CA file");
        }
    }
    const std::string broker = fleet::DescribeMqttAddress(o.address);
    std::string lastError;
    int attempt = 0;
    // 30 s keepalive; a failing first connect is not fatal, its code goes into the loop and is
    // retried there.
    int rc = mosquitto_connect(mosq, o.address.host.c_str(), o.address.port, 30);
    // Each pass handles network traffic for up to 1000 ms, so done and refusal are looked at about
    // once a second even on a quiet broker.
    while (!tail.done) {
        if (rc == MOSQ_ERR_SUCCESS) {
            rc = mosquitto_loop(mosq, 1000, 1);
        }
        // Checked before success, because a refused connect still lets mosquitto_loop succeed.
        if (!tail.refusal.empty()) {
            std::cerr << "lanectl: mqtt-tail: " << broker << ": " << tail.refusal << '\n';
            mosquitto_destroy(mosq);
            return ExitNegative;
        }
        // A working pass resets attempt, so after a later loss the retry delays start again from
        // the first.
        if (rc == MOSQ_ERR_SUCCESS) {
            attempt = 0;
            continue;
        }
        if (rc == MOSQ_ERR_TLS) {
            std::cerr << "lanectl: mqtt-tail: " << broker
                      << ": the TLS handshake failed (is the broker's certificate signed by the "
                         "CA, for this host name?)\n";
            mosquitto_destroy(mosq);
            return ExitNegative;
        }
        // Said once for each new reason; the broker is tried again, as the console does.
        const std::string error =
            rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
        if (error != lastError) {
            std::cerr << "lanectl: mqtt-tail: " << broker << ": " << error << "; trying again\n";
            lastError = error;
        }
        // After a failed reconnect rc stays non-zero, so the next pass skips mosquitto_loop and
        // comes straight back here to wait and try again.
        ++attempt;
        std::this_thread::sleep_for(fleet::BrokerRetryDelay(attempt));
        rc = mosquitto_reconnect(mosq);
    }
    // The client is destroyed before an output failure is thrown, so it is freed on that path too.
    mosquitto_disconnect(mosq);
    mosquitto_destroy(mosq);
    if (!tail.problem.empty()) {
        throw OutputError(tail.problem);
    }
    return ExitDone;
}

} // namespace

// The help text here matches RunMqttTail: a refused login or a TLS failure ends with status 1, and
// any other broker error is retried.
const Subcommand MqttTailSubcommand = {
    "mqtt-tail",
    {"mqtt-tail URL [--site S] [--lane L] [--client-id ID] [--password-file F] [--ca FILE] "
     "[--count N] [--json]"},
    "prints the remote monitoring messages of the consoles that publish to the broker at URL "
    "(mqtt://HOST[:PORT] or mqtts://HOST[:PORT], the user name and an at sign before HOST for a "
    "login), one line each as they come: plates (time, "
    "site/lane, plate, colour, confidence, id), lane states and consoles that come and go",
    RunMqttTail,
    true,
    "Messages that are not the console's (another topic, not JSON, over 1 MiB) are said on "
    "standard error and skipped. A broker that cannot be reached is tried again; one that "
    "refuses the login or whose certificate does not match ends mqtt-tail with status 1.\n",
    nullptr,
    {
        {"site", "S", "only this site's lanes (default every site)."},
        {"lane", "L", "only lanes of this name (default every lane)."},
        {"client-id", "ID",
         "a persistent session under this client id: the broker keeps what comes while "
         "mqtt-tail is away and gives it at the next run with the same id."},
        {"password-file", "F", "the file whose first line is the broker's password for USER."},
        {"ca", "FILE", "the CA certificate (PEM) that signed the broker's certificate (mqtts)."},
        {"count", "N", "ends after N messages printed."},
        {"json", nullptr, "one JSON object per message: its topic and the message as sent."},
    },
};

} // namespace parklane::lanectl
