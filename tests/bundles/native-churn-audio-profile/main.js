var CHURN_KIND = 'audio-profile';
require('churn/churn.js');
