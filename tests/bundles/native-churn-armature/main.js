var CHURN_KIND = 'armature';
require('churn/churn.js');
