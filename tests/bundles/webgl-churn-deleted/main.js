// The churn with every object deleted by the script.
var CHURN_DELETES = true;
require('churn/churn.js');
