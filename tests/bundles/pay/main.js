// A payment through the shell's class method: the stand-in channel answers
// with success and its order number, which the log shows masked.
new JavaScriptObjCBridge().callStaticMethod('AppController', 'pay:productName:cpOrderID:count:amount:extrasParams:',
                                            'goods-1', 'Gems', 'cp-order-1', '1', '600', '');
var frames = 0;
function gameTick() {
    if (++frames === 3) log('paid');
}
