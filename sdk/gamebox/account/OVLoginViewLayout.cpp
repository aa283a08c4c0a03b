// The interface file "OVLoginView", written in code: a white panel 300
// points wide holding the login form, the registration form and the
// waiting rows, each element named after its field so that tests and
// tools find it. The rows' heights come from the mode constants
// (OVLoginView::layoutSubviews); positions inside a row are fixed here.

#include "platform/ui/Storyboard.h"
#include "sdk/gamebox/account/OVLoginView.h"

namespace sdk::gamebox {

using namespace platform::ui;

namespace {

constexpr Color kBorder{0.85, 0.85, 0.85, 1};
constexpr Color kText{0.2, 0.2, 0.2, 1};
constexpr Color kAccent{1.0, 0.5, 0.14, 1}; // the main buttons
constexpr Color kLink{0.16, 0.45, 0.85, 1};

// Returns the pointer with its concrete type, so a create() call can be wrapped and the result
// still fits a typed link such as loginName without a cast.
template <typename T>
std::shared_ptr<T> named(std::shared_ptr<T> view, const char* name) {
    view->setName(name);
    return view;
}

// A bordered row holding a field (and what sits at its right).
std::shared_ptr<View> fieldRow(const char* name, Rect frame) {
    auto row = named(View::create(frame), name);
    row->setBackgroundColor(Color::white());
    row->setBorderWidth(1);
    row->setBorderColor(kBorder);
    row->setCornerRadius(4);
    row->setClipsToBounds(true);
    return row;
}

// The key passed here only sets which return key the field shows; what pressing it does is wired
// in awakeFromNib.
std::shared_ptr<TextField> field(const char* name, Rect frame, const char* placeholder, ReturnKeyType key) {
    auto f = named(TextField::create(frame), name);
    f->setPlaceholder(placeholder);
    f->setFontSize(15);
    f->setTextColor(kText);
    f->setReturnKeyType(key);
    return f;
}

// Made without a frame, unlike link(): the login form sets one straight after.
std::shared_ptr<Button> mainButton(const char* name, const char* title) {
    auto b = named(Button::create(), name);
    b->setTitle(title);
    b->setTitleColor(Color::white());
    b->setFontSize(17);
    b->setBackgroundColor(kAccent);
    b->setCornerRadius(4);
    return b;
}

std::shared_ptr<Button> link(const char* name, Rect frame, const char* title, Color colour = kLink) {
    auto b = named(Button::create(frame), name);
    b->setTitle(title);
    b->setTitleColor(colour);
    b->setFontSize(14);
    return b;
}

// Wires a button to one of the view's actions, holding the view weakly.
void wire(const std::shared_ptr<Button>& button, const std::shared_ptr<OVLoginView>& view,
          void (OVLoginView::*action)(Button&)) {
    // The view owns its button through the tree and the button owns this closure. A strong pointer
    // here would close that ring and the panel would never be freed.
    std::weak_ptr<OVLoginView> weak = view;
    button->addTarget([weak, action](Button& sender) {
        // The locked pointer also keeps the view alive until the action returns, even if the
        // action takes the panel down.
        if (auto v = weak.lock()) ((*v).*action)(sender);
    });
}

// The form covers 300 x 310, the same size as the view's default frame and the height
// makeLoginView puts in loginViewH. Change these together.
void buildLoginForm(const std::shared_ptr<OVLoginView>& view) {
    auto form = named(View::create({0, 0, OVLoginView::kWidth, 310}), "loginView");
    // Clipping is what hides the content when the row is made shorter than it; without it the
    // fields would still be drawn over what follows.
    form->setClipsToBounds(true);
    view->addSubview(form);
    // The link is weak, so once this function returns only the superview keeps the form alive. An
    // element that is never added to the tree would leave its link null.
    view->loginContainer = form;

    auto pic = named(ImageView::create({100, 14, 100, 40}), "loginPic");
    form->addSubview(pic);
    view->loginPic = pic;

    // Rows are 264 wide at x 18, leaving 18 at the right (300 - 18 - 264). This one ends at y 114,
    // two points above kAccountListFrame, which drops down under it; move both together.
    auto nameRow = fieldRow("LoginNameView", {18, 70, 264, 44});
    form->addSubview(nameRow);
    view->LoginNameView = nameRow;
    auto name = field("loginName", {10, 0, 212, 44}, "请输入账号", ReturnKeyType::Next);
    nameRow->addSubview(name);
    view->loginName = name;
    // No target is attached here, nor for the eye and the tick box below: the view attaches those
    // itself and keeps a flag for each. Wiring them here too would add a second target.
    auto change = link("accuntChange", {224, 0, 40, 44}, "▼", Color::gray());
    change->setTitle("▲", ControlState::Selected);
    nameRow->addSubview(change);
    view->accuntChange = change;

    auto pwdRow = fieldRow("LoginPwdView", {18, 126, 264, 44});
    form->addSubview(pwdRow);
    view->LoginPwdView = pwdRow;
    auto pwd = field("loginPwd", {10, 0, 212, 44}, "请输入密码", ReturnKeyType::Done);
    // Starts masked, which matches the eye button's unselected title, the offer to show the
    // password.
    pwd->setSecureTextEntry(true);
    pwdRow->addSubview(pwd);
    view->loginPwd = pwd;
    auto eye = link("showOrHiddenBtn", {222, 0, 42, 44}, "显示", Color::gray());
    eye->setTitle("隐藏", ControlState::Selected);
    eye->setFontSize(13);
    pwdRow->addSubview(eye);
    view->showOrHiddenBtn = eye;

    // Ends at x 282, flush with the rows' right edge, and fills the gap between the password row
    // (down to 170) and the login button (from 206).
    auto forget = link("forgetPassword", {192, 174, 90, 26}, "忘记密码?", Color::gray());
    forget->setFontSize(13);
    wire(forget, view, &OVLoginView::forgetPasswordAction);
    form->addSubview(forget);

    auto login = mainButton("loginButton", "登录");
    login->setFrame({18, 206, 264, 44});
    wire(login, view, &OVLoginView::gotoLoginAndQuickRegister);
    form->addSubview(login);
    view->loginButton = login;

    auto regist = link("regist", {18, 262, 264, 30}, "没有账号? 立即注册");
    wire(regist, view, &OVLoginView::regist);
    form->addSubview(regist);
}

void buildRegisterForm(const std::shared_ptr<OVLoginView>& view) {
    auto form = named(View::create({0, 0, OVLoginView::kWidth, 310}), "registerView");
    form->setClipsToBounds(true);
    view->addSubview(form);
    view->registerContainer = form;

    auto title = named(Label::create({0, 10, OVLoginView::kWidth, 30}), "state");
    title->setTextAlignment(TextAlignment::Center);
    title->setFontSize(18);
    title->setBold(true);
    title->setTextColor(kText);
    form->addSubview(title);
    view->state = title;

    // The rows are built 40 high with 5 between them: name 50 to 90, code 95 to 135, password 140
    // to 180.
    auto nameRow = fieldRow("registerNameView", {18, 50, 264, 40});
    form->addSubview(nameRow);
    view->registerNameView = nameRow;
    auto icon = named(ImageView::create({10, 10, 20, 20}), "registerNameIconView");
    nameRow->addSubview(icon);
    view->registerNameIconView = icon;
    // Starts 8 points after the icon, which ends at x 30, and leaves 6 at the row's right (264 -
    // 38 - 220).
    auto name = field("registerName", {38, 0, 220, 40}, "6-12位字母或数字", ReturnKeyType::Next);
    nameRow->addSubview(name);
    view->registerName = name;

    // A plain view rather than a fieldRow, because the border belongs round the code box alone.
    // Box and button share the width: 150, a gap of 8, then 106 make 264.
    auto codeRow = named(View::create({18, 95, 264, 40}), "iphoneCodeView");
    codeRow->setClipsToBounds(true);
    form->addSubview(codeRow);
    view->iphoneCodeView = codeRow;
    auto codeBox = fieldRow("signCodeBox", {0, 0, 150, 40});
    codeRow->addSubview(codeBox);
    auto code = field("signCode", {10, 0, 136, 40}, "请输入验证码", ReturnKeyType::Next);
    code->setKeyboardType(KeyboardType::NumberPad);
    codeBox->addSubview(code);
    view->signCode = code;
    auto send = named(CountDownButton::create({158, 0, 106, 40}), "sendCodeBtn");
    send->setTitle("获取验证码");
    send->setTitleColor(Color::white());
    send->setTitleColor(Color::gray(), ControlState::Disabled);
    send->setFontSize(14);
    send->setBackgroundColor(kAccent);
    send->setCornerRadius(4);
    // wire() takes actions on a Button&, while sendCode wants a CountDownButton&, so this button
    // gets its own closure with the same weak hold on the view.
    std::weak_ptr<OVLoginView> weak = view;
    send->addTarget([weak](Button& sender) {
        // The downcast is unchecked. It holds because this closure is attached to sendCodeBtn
        // alone, which is created as a CountDownButton; don't share it with a plain button.
        if (auto v = weak.lock()) v->sendCode(static_cast<CountDownButton&>(sender));
    });
    codeRow->addSubview(send);
    view->sendCodeBtn = send;

    auto pwdRow = fieldRow("registerPwdView", {18, 140, 264, 40});
    form->addSubview(pwdRow);
    view->registerPwdView = pwdRow;
    // There is no icon in this row; x 38 lines the text up with the name field above.
    auto pwd = field("registerpwd", {38, 0, 220, 40}, "请输入6位以上密码", ReturnKeyType::Done);
    pwd->setSecureTextEntry(true);
    pwdRow->addSubview(pwd);
    view->registerpwd = pwd;

    auto agreement = named(View::create({0, 200, OVLoginView::kWidth, 24}), "agreementRow");
    form->addSubview(agreement);
    view->agreementRow = agreement;
    auto tick = link("selectBtn", {18, 0, 24, 24}, "☐", Color::gray());
    tick->setTitle("☑", ControlState::Selected);
    tick->setTitleColor(kAccent, ControlState::Selected);
    tick->setFontSize(18);
    agreement->addSubview(tick);
    view->selectBtn = tick;
    auto read = named(Label::create({44, 0, 100, 24}), "agreementText");
    read->setText("我已阅读并同意");
    read->setFontSize(13);
    read->setTextColor(Color::gray());
    agreement->addSubview(read);
    auto protocol = link("protocalbtn", {136, 0, 100, 24}, "《用户协议》");
    protocol->setFontSize(13);
    wire(protocol, view, &OVLoginView::protocalAction);
    agreement->addSubview(protocol);
    view->protocalbtn = protocol;

    // No frame is set here, so the button has no place of its own until layout code gives it one.
    auto submit = mainButton("registerButton", "注册");
    wire(submit, view, &OVLoginView::gotoLoginAndQuickRegister);
    form->addSubview(submit);
    view->registerButton = submit;

    // The link rows: one for account registration, one for phone registration.
    auto linkRow = [&](const char* rowName, const char* otherName, const char* otherTitle,
                       void (OVLoginView::*other)(Button&), const char* backName) {
        // Both link rows are built at y 0 with the same size, so they coincide until layout places
        // them; accountViewH and iphoneViewH are their constants.
        auto row = named(View::create({0, 0, OVLoginView::kWidth, 30}), rowName);
        row->setClipsToBounds(true);
        // Two links of 120 fill the row evenly: 18 to 138 and 162 to 282, with 24 between them and
        // 18 at each side.
        auto switchTo = link(otherName, {18, 0, 120, 30}, otherTitle);
        wire(switchTo, view, other);
        row->addSubview(switchTo);
        // The name comes from the caller because both rows have a back link; the suffixes .account
        // and .phone keep a lookup by name unambiguous.
        auto back = link(backName, {162, 0, 120, 30}, "返回登录");
        wire(back, view, &OVLoginView::backLogin);
        row->addSubview(back);
        form->addSubview(row);
        return row;
    };
    // The returned pointer is a temporary and accountView is weak: the row outlives this statement
    // because linkRow has already added it to the form.
    view->accountView = linkRow("accountView", "phoneRegister", "手机注册", &OVLoginView::phoneRegister,
                                "backLogin.account");
    view->iphoneView = linkRow("iphoneView", "accountRegister", "账号注册", &OVLoginView::accountRegister,
                               "backLogin.phone");
}

// These elements are children of the panel itself, not of a form, so collapsing both forms doesn't
// clip them away. They are made without frames, and the progress row is left empty here.
void buildWaitingRows(const std::shared_ptr<OVLoginView>& view) {
    auto welcome = named(Label::create(), "tishiTitle");
    welcome->setTextAlignment(TextAlignment::Center);
    welcome->setFontSize(16);
    welcome->setTextColor(kText);
    view->addSubview(welcome);
    view->tishiTitle = welcome;

    auto progress = named(View::create(), "progressView");
    view->addSubview(progress);
    view->progressView = progress;

    auto change = link("changeBtn", {}, "切换账号");
    change->setFontSize(15);
    change->setBorderWidth(1);
    change->setBorderColor(kLink);
    change->setCornerRadius(4);
    wire(change, view, &OVLoginView::changeBtn);
    view->addSubview(change);
    view->changeButton = change;
}

// Building happens in a factory and not in the constructor because the wiring needs a weak pointer
// to the view, which exists only once a shared pointer owns it. The order counts: the builders
// fill the links, and awakeFromNib then works on them.
std::vector<std::shared_ptr<View>> makeLoginView() {
    auto view = std::make_shared<OVLoginView>();
    view->setName(OVLoginView::kNibName);
    view->setBackgroundColor(Color::white());
    view->setCornerRadius(8);
    view->setClipsToBounds(true);
    buildLoginForm(view);
    buildRegisterForm(view);
    buildWaitingRows(view);
    view->awakeFromNib();
    // As the file leaves it: the login form's constants, nothing attached yet.
    view->loginViewH.constant = 310;
    // Has to follow the assignment above, since the rows read their constants at the moment of
    // layout.
    view->layoutSubviews();
    // The caller receives the owning pointer. The closures hold the view weakly, so dropping this
    // result frees the panel.
    return {view};
}

// Runs during static initialisation and passes just the factory. The comma expression gives the
// constant a value whatever registerNib returns.
const bool registered = (Nib::registerNib(OVLoginView::kNibName, makeLoginView), true);

} // namespace

} // namespace sdk::gamebox
