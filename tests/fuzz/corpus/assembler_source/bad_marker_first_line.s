#\noÿ
