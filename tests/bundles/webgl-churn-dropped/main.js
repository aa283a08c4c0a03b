// The churn with every object only dropped by the script.
var CHURN_DELETES = false;
require('churn/churn.js');
