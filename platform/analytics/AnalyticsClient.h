#pragma once
// Stand-in for the analytics client: it keeps what it is asked as JSON
// lines, one per call, and sends nothing anywhere. The log line of a report
// leaves out the identifiers (account, order) that the kept line holds.
// Threads: any (one lock).

#include <string>
#include <vector>

namespace platform {

class AnalyticsClient {
public:
    struct LoginReport {
        std::string accountId;
        std::string age;
        std::string serverId;
        int level = 0;
        std::string role;
    };
    struct RegistrationReport {
        std::string accountId;
        int gender = 0;
        std::string age;
        std::string serverId;
        std::string accountType;
        std::string role;
    };
    struct PaymentReport {
        std::string order;
        std::string paymentType;
        std::string currencyType;
        float currencyAmount = 0;
        float virtualCoinAmount = 0;
        std::string iapName;
        int iapAmount = 0;
        int level = 0;
        std::string campaign;
    };

    static AnalyticsClient& instance();

    void start(const std::string& appId, const std::string& channelId);
    void setLogEnabled(bool enabled);
    void economy(const std::string& item, int count, float totalPrice, const std::string& campaign);
    void quest(const std::string& quest, int status, const std::string& type);
    // dataJson: a JSON object's text, or empty for no data.
    void event(const std::string& name, const std::string& dataJson);
    void login(const LoginReport& report);
    void registration(const RegistrationReport& report);
    void payment(const PaymentReport& report);

    // Every line kept so far, in order.
    std::vector<std::string> lines() const;
    void clear();

private:
    AnalyticsClient() = default;
};

} // namespace platform
